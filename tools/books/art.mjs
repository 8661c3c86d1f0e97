// The picture-book pictures: a backdrop of sky and ground drawn here, and on it the emoji of Microsoft's
// Fluent Emoji (flat style, MIT; npm @lobehub/fluent-emoji-flat) that the page's sentence names.
// A picture is {sky, ground, emoji: [name, ...]}; a name may carry a size factor ("sheep*1.4") and a
// mirror mark ("duck<", facing the other way). Things of the sky (sun, cloud, bird in flight ...) go in a
// row across the top, everything else stands in a row on the ground, so the layout follows the list.
// An entry [name, x, y, width] is placed by hand instead (centre at x, y): a bird in its tree, a fish in
// the pond beside a lamb on the bank.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const W = 960;
const H = 640;
const require = createRequire(import.meta.url);
const emojiDir = join(dirname(require.resolve('@lobehub/fluent-emoji-flat/package.json')), 'assets');

// name: [file of the emoji (its code points), where it goes, its width in the picture]
export const emoji = {
  sun: ['1f31e', 'sky', 170], cloud: ['2601-fe0f', 'sky', 150], raincloud: ['1f327-fe0f', 'sky', 170],
  rainbow: ['1f308', 'sky', 260], moon: ['1f319', 'sky', 140], fullmoon: ['1f31d', 'sky', 150],
  star: ['2b50', 'sky', 80], glowstar: ['1f31f', 'sky', 90], snowflake: ['2744-fe0f', 'sky', 80],
  droplet: ['1f4a7', 'sky', 70], kite: ['1fa81', 'sky', 150], flybird: ['1f426', 'sky', 110],
  balloon: ['1f388', 'sky', 120], butterfly: ['1f98b', 'sky', 110], bee: ['1f41d', 'sky', 90],
  tree: ['1f333', 'ground', 300], pine: ['1f332', 'ground', 280], seedling: ['1f331', 'ground', 120],
  tulip: ['1f337', 'ground', 130], daisy: ['1f33c', 'ground', 120], blossom: ['1f338', 'ground', 120],
  sunflower: ['1f33b', 'ground', 160], leaf: ['1f343', 'ground', 120], mapleleaf: ['1f341', 'ground', 120],
  rice: ['1f33e', 'ground', 150], mushroom: ['1f344', 'ground', 120], rock: ['1faa8', 'ground', 140],
  mountain: ['26f0-fe0f', 'ground', 360], snowman: ['26c4', 'ground', 220], house: ['1f3e0', 'ground', 280],
  tent: ['26fa', 'ground', 240], wave: ['1f30a', 'ground', 200], shell: ['1f41a', 'ground', 100],
  bird: ['1f426', 'ground', 130], chick: ['1f424', 'ground', 110], hatching: ['1f423', 'ground', 120],
  hen: ['1f414', 'ground', 170], duck: ['1f986', 'ground', 170], cow: ['1f404', 'ground', 260],
  sheep: ['1f411', 'ground', 220], fish: ['1f41f', 'ground', 150], tropicalfish: ['1f420', 'ground', 150],
  cat: ['1f408', 'ground', 200], dog: ['1f415', 'ground', 220], rabbit: ['1f407', 'ground', 190],
  pig: ['1f416', 'ground', 220], bear: ['1f43b', 'ground', 220], monkey: ['1f412', 'ground', 200],
  elephant: ['1f418', 'ground', 300], frog: ['1f438', 'ground', 150], turtle: ['1f422', 'ground', 180],
  snail: ['1f40c', 'ground', 130], ladybug: ['1f41e', 'ground', 90], ant: ['1f41c', 'ground', 80],
  squirrel: ['1f43f-fe0f', 'ground', 170], hedgehog: ['1f994', 'ground', 160], panda: ['1f43c', 'ground', 200],
  mouse: ['1f401', 'ground', 140], horse: ['1f40e', 'ground', 260], penguin: ['1f427', 'ground', 180],
  deer: ['1f98c', 'ground', 240], owl: ['1f989', 'ground', 150], swan: ['1f9a2', 'ground', 200],
  whale: ['1f433', 'ground', 300], crab: ['1f980', 'ground', 130], shrimp: ['1f990', 'ground', 130], caterpillar: ['1f41b', 'ground', 120],
  apple: ['1f34e', 'ground', 110], greenapple: ['1f34f', 'ground', 110], peach: ['1f351', 'ground', 110],
  pear: ['1f350', 'ground', 110], banana: ['1f34c', 'ground', 120], grapes: ['1f347', 'ground', 120],
  strawberry: ['1f353', 'ground', 100], watermelon: ['1f349', 'ground', 150], orange: ['1f34a', 'ground', 110],
  carrot: ['1f955', 'ground', 120], corn: ['1f33d', 'ground', 120], tomato: ['1f345', 'ground', 110],
  egg: ['1f95a', 'ground', 90], bread: ['1f35e', 'ground', 130], ricebowl: ['1f35a', 'ground', 140],
  noodles: ['1f35c', 'ground', 150], dumpling: ['1f95f', 'ground', 120], milk: ['1f95b', 'ground', 110],
  cake: ['1f370', 'ground', 140], honey: ['1f36f', 'ground', 120], tea: ['1f375', 'ground', 110],
  ball: ['26bd', 'ground', 110], book: ['1f4d6', 'ground', 150], books: ['1f4da', 'ground', 150],
  crayon: ['1f58d-fe0f', 'ground', 110], palette: ['1f3a8', 'ground', 150], bed: ['1f6cf-fe0f', 'ground', 300],
  teddy: ['1f9f8', 'ground', 160], basket: ['1f9fa', 'ground', 150], gift: ['1f381', 'ground', 140],
  heart: ['2764-fe0f', 'sky', 90], umbrella: ['2602-fe0f', 'ground', 170], rainumbrella: ['2614', 'ground', 190],
  scarf: ['1f9e3', 'ground', 130], gloves: ['1f9e4', 'ground', 120], coat: ['1f9e5', 'ground', 150],
  hat: ['1f452', 'ground', 140], shoe: ['1f45f', 'ground', 130], tshirt: ['1f455', 'ground', 140],
  toothbrush: ['1faa5', 'ground', 110], soap: ['1f9fc', 'ground', 110], bathtub: ['1f6c1', 'ground', 260],
  drum: ['1f941', 'ground', 150], bell: ['1f514', 'ground', 110], music: ['1f3b5', 'ground', 90],
  bus: ['1f68c', 'ground', 280], car: ['1f697', 'ground', 240], boat: ['26f5', 'ground', 220],
  bike: ['1f6b2', 'ground', 220], sled: ['1f6f7', 'ground', 180], school: ['1f3eb', 'ground', 280],
  schoolbag: ['1f392', 'ground', 130], chair: ['1fa91', 'ground', 150], sleep: ['1f4a4', 'sky', 90],
  boy: ['1f466', 'ground', 170], girl: ['1f467', 'ground', 170], child: ['1f9d2', 'ground', 170],
  mom: ['1f469', 'ground', 190], dad: ['1f468', 'ground', 190], grandma: ['1f475', 'ground', 180],
  grandpa: ['1f474', 'ground', 180], baby: ['1f476', 'ground', 150], runner: ['1f3c3', 'ground', 190],
};

const files = new Map();
let serial = 0;
// One emoji placed with its centre at (x, y) and the given width; its ids are made unique in the picture.
function place(name, x, y, width, mirror) {
  const [file] = emoji[name];
  if (!files.has(file)) files.set(file, readFileSync(join(emojiDir, `${file}.svg`), 'utf8'));
  const n = ++serial;
  const body = files.get(file)
    .replace(/^[\s\S]*?<svg[^>]*>/, '').replace(/<\/svg>\s*$/, '')
    .replace(/id="([^"]+)"/g, `id="e${n}-$1"`).replace(/url\(#([^)]+)\)/g, `url(#e${n}-$1)`)
    .replace(/href="#([^"]+)"/g, `href="#e${n}-$1"`);
  const s = width / 32;
  const fx = mirror ? -s : s;
  return `<g transform="translate(${(x - (mirror ? -width : width) / 2).toFixed(1)} ${(y - width / 2).toFixed(1)}) scale(${fx.toFixed(4)} ${s.toFixed(4)})">${body}</g>`;
}

const skies = {
  snow: ['#CFE3F5', '#F4F9FF'],
  day: ['#BFE6FF', '#EEF9FF'],
  dawn: ['#FFD9A8', '#FFF6EA'],
  rain: ['#AEBBCF', '#E3E8EF'],
  night: ['#26335E', '#4B5D94'],
  evening: ['#FFC59E', '#FFEBD2'],
  room: ['#FFF1DE', '#FFE9CF'],
};

const grounds = {
  snow: `<path d="M0 470 C240 440 720 440 960 470 V640 H0 Z" fill="#F4F8FC"/><path d="M0 560 C300 540 660 560 960 548 V640 H0 Z" fill="#E3EDF7"/>`,
  shore: `<path d="M0 400 C240 380 720 380 960 400 V640 H0 Z" fill="#8FD3A8"/><ellipse cx="660" cy="545" rx="290" ry="95" fill="#7CC6E8"/><ellipse cx="660" cy="532" rx="262" ry="74" fill="#9AD6F0"/>` +
    `<path d="M520 510 Q560 500 600 510 M720 575 Q760 565 800 575" fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" opacity="0.7"/>`,
  beach: `<path d="M0 400 C240 390 720 390 960 400 V640 H0 Z" fill="#7CC6E8"/><path d="M0 500 C300 470 660 490 960 470 V640 H0 Z" fill="#F3D9A4"/>`,
  hills: `<path d="M0 500 C160 420 320 430 480 490 C640 550 800 450 960 470 V640 H0 Z" fill="#8FD3A8"/><path d="M0 560 C200 500 380 520 560 570 C720 610 860 560 960 540 V640 H0 Z" fill="#5DB98A"/>`,
  meadow: `<path d="M0 470 C240 440 720 440 960 470 V640 H0 Z" fill="#8FD3A8"/><path d="M0 560 C300 540 660 560 960 548 V640 H0 Z" fill="#79C795"/>`,
  field: `<path d="M0 380 C240 360 720 360 960 380 V640 H0 Z" fill="#8FD3A8"/>` +
    `<path d="M60 420 H900 L940 640 H20 Z" fill="#C9A27A"/><path d="M480 420 V640 M40 530 H920" stroke="#8FD3A8" stroke-width="14"/>` +
    `<g stroke="#B48A62" stroke-width="5" opacity="0.8"><path d="M90 450 H450 M80 490 H450 M520 450 H880 M520 490 H890 M60 570 H450 M50 610 H450 M520 570 H905 M520 610 H915"/></g>`,
  pond: `<path d="M0 360 C240 340 720 340 960 360 V640 H0 Z" fill="#8FD3A8"/><ellipse cx="500" cy="540" rx="440" ry="150" fill="#7CC6E8"/><ellipse cx="500" cy="520" rx="400" ry="120" fill="#9AD6F0"/>` +
    `<path d="M220 470 Q260 460 300 470 M620 600 Q660 590 700 600 M700 460 Q740 450 780 460" fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" opacity="0.7"/>`,
  mountain: `<path d="M-40 470 L300 150 L520 360 L660 240 L1000 470 Z" fill="#A9D9B8"/><path d="M300 150 L360 206 L330 200 L300 226 L270 200 L240 206 Z" fill="#FFFFFF" opacity="0.8"/>` +
    `<path d="M0 470 C240 440 720 440 960 470 V640 H0 Z" fill="#8FD3A8"/><path d="M0 560 C300 540 660 560 960 548 V640 H0 Z" fill="#79C795"/>`,
  soil: `<path d="M0 440 C240 420 720 420 960 440 V640 H0 Z" fill="#8FD3A8"/><path d="M0 500 C300 486 660 486 960 500 V640 H0 Z" fill="#B98762"/>` +
    `<g fill="#A3734F"><circle cx="120" cy="600" r="8"/><circle cx="400" cy="620" r="6"/><circle cx="820" cy="610" r="9"/><circle cx="580" cy="600" r="5"/></g>`,
  room: `<rect y="500" width="960" height="140" fill="#E3B78C"/><path d="M0 540 H960 M0 590 H960" stroke="#D6A77A" stroke-width="4"/><rect y="494" width="960" height="10" fill="#D19D6E"/>`,
  roomnight: `<rect width="960" height="500" fill="#3B4670" opacity="0.35"/><rect y="500" width="960" height="140" fill="#B8916E"/><path d="M0 540 H960 M0 590 H960" stroke="#A88060" stroke-width="4"/><rect y="494" width="960" height="10" fill="#A67E5C"/>`,
};

// Where the ground's row of things stands (the line their feet touch), per ground.
const baseline = { hills: 600, meadow: 600, field: 610, pond: 590, mountain: 600, soil: 600, room: 600, roomnight: 600, snow: 600, beach: 600, shore: 600 };

export function parseName(entry) {
  if (Array.isArray(entry)) {
    const [name, x, y, width] = entry;
    if (!emoji[name] || ![x, y, width].every(Number.isFinite)) throw new Error(`bad placed emoji ${JSON.stringify(entry)}`);
    return { name, scale: 1, mirror: false, at: { x, y, width } };
  }
  const m = /^([a-z]+)(?:\*([0-9.]+))?(<)?$/.exec(entry);
  if (!m || !emoji[m[1]]) throw new Error(`unknown emoji ${entry}`);
  return { name: m[1], scale: m[2] ? Number(m[2]) : 1, mirror: !!m[3] };
}

// One picture: the backdrop of the sky and the ground, then the sky's row and the ground's row of emoji.
export function scene(picture) {
  const sky = skies[picture.sky];
  const ground = grounds[picture.ground];
  if (!sky) throw new Error(`unknown sky ${picture.sky}`);
  if (ground === undefined) throw new Error(`unknown ground ${picture.ground}`);
  if (!Array.isArray(picture.emoji) || !picture.emoji.length) throw new Error('a picture without emoji');
  const items = picture.emoji.map(parseName);
  const up = items.filter((i) => !i.at && emoji[i.name][1] === 'sky');
  const down = items.filter((i) => !i.at && emoji[i.name][1] !== 'sky');
  let body = '';
  for (const it of items) if (it.at) body += place(it.name, it.at.x, it.at.y, it.at.width, it.mirror);
  up.forEach((it, k) => {
    const w = emoji[it.name][2] * it.scale;
    const x = (W * (k + 1)) / (up.length + 1);
    const y = 40 + w / 2 + (k % 2) * 40;
    body += place(it.name, x, y, w, it.mirror);
  });
  const base = baseline[picture.ground];
  const slot = W / Math.max(down.length, 1);
  down.forEach((it, k) => {
    const w = Math.min(emoji[it.name][2] * it.scale, slot * 0.95, 420);
    const x = slot * (k + 0.5);
    const y = base - w / 2 - (k % 2) * 18;
    body += place(it.name, x, y, w, it.mirror);
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}">` +
    `<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${sky[0]}"/><stop offset="1" stop-color="${sky[1]}"/></linearGradient></defs>` +
    `<rect width="${W}" height="${H}" fill="url(#sky)"/>${ground}${body}</svg>\n`;
}
