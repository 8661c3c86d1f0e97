// Composes the scene picture of every character that has a reviewed scene row (scenes.tsv) from
// Microsoft's Fluent Emoji (flat style, MIT), on a background that fits the character's theme, and
// renders it as a 600 × 400 WebP for the asset host: server/content/assets/scenes/v1/<code>.webp,
// named by the character's code point. Pictures of characters without a row are removed: a
// character that cannot be pictured truthfully keeps the plain frame.
//
//   npm ci && node build.mjs        (needs rsvg-convert and cwebp, as tools/art/render.sh does)
//
// It stops on a row whose character the curriculum does not teach, whose picture the set lacks, or
// whose layout it does not know, and prints the coverage per volume and theme (coverage.txt).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { tmpdir } from 'node:os';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const emojiDir = join(here, 'node_modules', '@lobehub', 'fluent-emoji-flat', 'assets');
const outDir = join(root, 'server', 'content', 'assets', 'scenes', 'v1');
const W = 600;
const H = 400;
// The recognise step lays the character's card over the lower middle of the scene: the pictures
// stand in the upper part, on a horizon that the card may cover.
const CY = 140;

const curriculum = JSON.parse(readFileSync(join(root, 'server', 'content', 'curriculum.json'), 'utf8'));
const byChar = new Map(curriculum.characters.map((c) => [c.char, c]));

function fail(message) {
  console.error(`scenes: ${message}`);
  process.exit(1);
}

// ---- the rows
const rows = [];
const seen = new Set();
for (const [n, line] of readFileSync(join(here, 'scenes.tsv'), 'utf8').split('\n').entries()) {
  if (line.trim() === '' || line.startsWith('#')) continue;
  const [ch, pictures, layout, seenAs, backdrop = ''] = line.split('\t');
  if (!ch || !pictures || !layout || !seenAs) fail(`line ${n + 1} lacks a column: ${line}`);
  if (!byChar.has(ch)) fail(`${ch} (line ${n + 1}) is not taught by the curriculum`);
  if (seen.has(ch)) fail(`${ch} has two rows`);
  if (backdrop && !['夜', '晨', '野', '室'].includes(backdrop) && !/^#[0-9A-Fa-f]{6}$/.test(backdrop)) fail(`${ch}: unknown backdrop ${backdrop}`);
  seen.add(ch);
  rows.push({ ch, pictures: [...new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(pictures.replace(/\s+/g, ''))].map((s) => s.segment), layout, seenAs, backdrop });
}
// A picture stands for one character only: the same pictures in the same layout for a second
// character would show two characters as one.
const sceneOf = new Map();
for (const row of rows) {
  const key = `${row.pictures.join('')} ${row.layout}`;
  if (sceneOf.has(key)) fail(`${row.ch} repeats the scene of ${sceneOf.get(key)} (${key})`);
  sceneOf.set(key, row.ch);
}

// ---- the pictures of the set
function emojiFile(emoji) {
  const points = [...emoji].map((c) => c.codePointAt(0).toString(16));
  const candidates = [points.join('-'), points.filter((p) => p !== 'fe0f').join('-'), `${points.join('-')}-fe0f`];
  for (const name of candidates) {
    const file = join(emojiDir, `${name}.svg`);
    if (existsSync(file)) return file;
  }
  return null;
}

let instance = 0;
// The emoji's drawing placed in the box (x, y, size), its ids made unique within the scene.
function placed(emoji, x, y, size) {
  const file = emojiFile(emoji);
  if (!file) fail(`the picture set has no ${emoji}`);
  const prefix = `e${++instance}_`;
  let svg = readFileSync(file, 'utf8');
  const viewBox = /viewBox="([^"]+)"/.exec(svg)?.[1] ?? '0 0 32 32';
  svg = svg.replace(/^[\s\S]*?<svg[^>]*>/, '').replace(/<\/svg>\s*$/, '');
  svg = svg.replace(/id="([^"]+)"/g, `id="${prefix}$1"`).replace(/url\(#([^)]+)\)/g, `url(#${prefix}$1)`).replace(/href="#([^"]+)"/g, `href="#${prefix}$1"`);
  return `<svg x="${x.toFixed(1)}" y="${y.toFixed(1)}" width="${size.toFixed(1)}" height="${size.toFixed(1)}" viewBox="${viewBox}">${svg}</svg>`;
}

// ---- backgrounds by theme
const OUTDOOR = { top: '#BFE4FF', bottom: '#EEF8FF', ground: '#A8D98A', groundFar: '#C6E8A8' };
const NIGHT = { top: '#1F2F5C', bottom: '#3E5A8F', ground: '#2E4A3A', groundFar: '#3B5C48', stars: true };
const DAWN = { top: '#FFC9A8', bottom: '#FFF1DC', ground: '#B9DB98', groundFar: '#D3EBB8' };
const backdrops = {
  大自然: OUTDOOR, 天气: { ...OUTDOOR, top: '#CFE3F2' }, 动物: OUTDOOR, 植物: OUTDOOR, 地方: OUTDOOR,
  数字: { wall: '#FFF8EC' }, 颜色: { wall: '#FFFDF8' }, 样子: { wall: '#FFF8EC' },
  人物: { wall: '#FFEFE4' }, 家人: { wall: '#FFEFE4' }, 心情: { wall: '#FFF0F3' }, 身体: { wall: '#FFEFE4' },
  用的: { wall: '#FFF5E6', table: '#E8C9A0' }, 吃的: { wall: '#FFF5E6', table: '#E8C9A0' }, 穿的: { wall: '#F3F0FF' },
  动作: { wall: '#EAF7F1', floor: '#CFEBDD' }, 时间: OUTDOOR,
};

function background(theme, backdrop, layout) {
  let b = layout === 'tile' ? { wall: '#FFF8EC' } : backdrops[theme];
  if (backdrop === '夜') b = NIGHT;
  else if (backdrop === '晨') b = DAWN;
  else if (backdrop === '野') b = OUTDOOR;
  else if (backdrop === '室') b = backdrops.用的;
  if (!b) fail(`no background for the theme ${theme}`);
  const parts = [];
  if (b.top) {
    parts.push(`<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${b.top}"/><stop offset="1" stop-color="${b.bottom}"/></linearGradient></defs>`);
    parts.push(`<rect width="${W}" height="${H}" fill="url(#sky)"/>`);
    if (b.stars) for (const [x, y, r] of [[70, 60, 2.5], [160, 110, 1.8], [260, 45, 2.2], [420, 80, 2.6], [520, 40, 1.8], [560, 130, 2.2], [40, 160, 1.6]]) parts.push(`<circle cx="${x}" cy="${y}" r="${r}" fill="#FFF6C8"/>`);
    parts.push(`<path d="M0 238 Q120 200 250 222 T520 214 Q570 210 600 218 V400 H0 Z" fill="${b.groundFar}"/>`);
    parts.push(`<path d="M0 268 Q150 238 300 260 T600 254 V400 H0 Z" fill="${b.ground}"/>`);
  } else {
    parts.push(`<rect width="${W}" height="${H}" fill="${b.wall}"/>`);
    if (b.table) parts.push(`<rect y="240" width="${W}" height="160" fill="${b.table}"/><rect y="240" width="${W}" height="8" fill="#D9B68A"/>`);
    if (b.floor) parts.push(`<rect y="250" width="${W}" height="150" fill="${b.floor}"/>`);
    if (backdrop.startsWith('#')) parts.push(`<circle cx="300" cy="150" r="150" fill="${backdrop}" opacity="0.22"/>`);
  }
  return parts.join('');
}

// ---- layouts: where the pictures stand
function compose(row) {
  const { pictures, layout } = row;
  const out = [];
  const count = /^count:(\d+)$/.exec(layout);
  if (layout === 'one') {
    if (pictures.length !== 1) fail(`${row.ch}: "one" takes one picture`);
    out.push(placed(pictures[0], 300 - 105, CY - 105, 210));
  } else if (layout === 'tile') {
    // A picture that is a scene of its own (a river valley, a bridge at night): large, on a plain wall.
    if (pictures.length !== 1) fail(`${row.ch}: "tile" takes one picture`);
    out.push(placed(pictures[0], 300 - 130, CY + 10 - 130, 260));
  } else if (count) {
    const n = Number(count[1]);
    if (pictures.length !== 1 || n < 1 || n > 10) fail(`${row.ch}: "count:N" takes one picture and 1 to 10`);
    const perRow = n <= 5 ? n : Math.ceil(n / 2);
    const lines = Math.ceil(n / perRow);
    const size = Math.min(lines === 1 ? 130 : 100, (W - 60) / perRow - 12);
    for (let i = 0; i < n; ++i) {
      const line = Math.floor(i / perRow);
      const inLine = Math.min(perRow, n - line * perRow);
      const x = (W - inLine * size - (inLine - 1) * 12) / 2 + (i % perRow) * (size + 12);
      const y = CY - (lines * size + (lines - 1) * 14) / 2 + line * (size + 14);
      out.push(placed(pictures[0], x, y, size));
    }
  } else if (layout === 'row') {
    if (pictures.length < 2 || pictures.length > 4) fail(`${row.ch}: "row" takes two to four pictures`);
    const size = pictures.length === 2 ? 170 : pictures.length === 3 ? 150 : 120;
    const gap = 20;
    const left = (W - pictures.length * size - (pictures.length - 1) * gap) / 2;
    pictures.forEach((p, i) => out.push(placed(p, left + i * (size + gap), CY - size / 2, size)));
  } else {
    fail(`${row.ch}: unknown layout ${layout}`);
  }
  return out.join('');
}

// ---- render
mkdirSync(outDir, { recursive: true });
const work = join(tmpdir(), `mingtu-scenes-${process.pid}`);
mkdirSync(work, { recursive: true });
const made = new Set();
for (const row of rows) {
  const c = byChar.get(row.ch);
  const name = `${row.ch.codePointAt(0).toString(16)}.webp`;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${background(c.theme, row.backdrop, row.layout)}${compose(row)}</svg>`;
  const svgFile = join(work, 'scene.svg');
  const pngFile = join(work, 'scene.png');
  writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', ['-w', String(W), '-h', String(H), svgFile, '-o', pngFile]);
  execFileSync('cwebp', ['-quiet', '-q', '82', '-metadata', 'none', pngFile, '-o', join(outDir, name)]);
  made.add(name);
}
rmSync(work, { recursive: true, force: true });
for (const file of readdirSync(outDir)) if (!made.has(file)) rmSync(join(outDir, file));

// ---- coverage per volume and theme
const lines = ['# Scenes per volume and theme: pictured / characters (written by build.mjs)'];
for (let v = 1; v <= 5; ++v) {
  const chars = curriculum.characters.filter((c) => c.volume === v);
  const pictured = chars.filter((c) => seen.has(c.char));
  lines.push(`volume ${v}: ${pictured.length} / ${chars.length}`);
  const themes = [...new Set(chars.map((c) => c.theme))];
  for (const t of themes) {
    const inTheme = chars.filter((c) => c.theme === t);
    lines.push(`  ${t}: ${inTheme.filter((c) => seen.has(c.char)).length} / ${inTheme.length}`);
  }
}
writeFileSync(join(here, 'coverage.txt'), `${lines.join('\n')}\n`);
console.log(lines.join('\n'));
