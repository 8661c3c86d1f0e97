// The picture-book drawings: flat parts (a sun, a lamb, a child ...) and the backdrops they stand on.
// A page's picture is its backdrop plus a list of parts, each placed with [name, x, y, scale, options];
// (x, y) is the part's foot (things that stand) or its centre (things that float).

const W = 960;
const H = 640;
const ink = '#4A3A32';
const skin = '#FFD8B8';

const g = (x, y, s, body, flip = false) =>
  `<g transform="translate(${x} ${y}) scale(${flip ? -s : s} ${s})">${body}</g>`;

const eyes = (dx, y, r = 7) =>
  `<circle cx="${-dx}" cy="${y}" r="${r}" fill="${ink}"/><circle cx="${dx}" cy="${y}" r="${r}" fill="${ink}"/>` +
  `<circle cx="${-dx + 2}" cy="${y - 2}" r="${r / 3}" fill="#fff"/><circle cx="${dx + 2}" cy="${y - 2}" r="${r / 3}" fill="#fff"/>`;
const smile = (y, w = 14) =>
  `<path d="M${-w} ${y} Q0 ${y + w} ${w} ${y}" fill="none" stroke="${ink}" stroke-width="4" stroke-linecap="round"/>`;
const cheeks = (dx, y) =>
  `<ellipse cx="${-dx}" cy="${y}" rx="9" ry="6" fill="#FF8C7A" opacity="0.45"/><ellipse cx="${dx}" cy="${y}" rx="9" ry="6" fill="#FF8C7A" opacity="0.45"/>`;
const heart = (x, y, s, c = '#FF6F7F') =>
  g(x, y, s, `<path d="M0 12 C-22 -4 -12 -22 0 -10 C12 -22 22 -4 0 12 Z" fill="${c}"/>`);

const parts = {
  sun: (o) => {
    let rays = '';
    for (let i = 0; i < 12; i++) {
      const a = (i * Math.PI) / 6;
      const x1 = Math.cos(a) * 112, y1 = Math.sin(a) * 112, x2 = Math.cos(a) * 146, y2 = Math.sin(a) * 146;
      rays += `<path d="M${x1.toFixed(1)} ${y1.toFixed(1)} L${x2.toFixed(1)} ${y2.toFixed(1)}"/>`;
    }
    return `<g stroke="#FFC24D" stroke-width="16" stroke-linecap="round">${rays}</g>` +
      `<circle r="96" fill="#FFC93C"/><circle r="80" fill="#FFDA6B"/>` +
      (o.face ? eyes(30, -10, 10) + cheeks(50, 22) + smile(18, 26) : '');
  },
  cloud: () => `<g fill="#FFFFFF"><ellipse cx="0" cy="10" rx="90" ry="34"/><ellipse cx="-34" cy="-8" rx="44" ry="36"/><ellipse cx="28" cy="-18" rx="50" ry="44"/></g>`,
  raincloud: () => `<g fill="#9AA9C0"><ellipse cx="0" cy="14" rx="130" ry="46"/><ellipse cx="-50" cy="-12" rx="64" ry="52"/><ellipse cx="44" cy="-26" rx="72" ry="62"/></g>` +
    `<ellipse cx="20" cy="-40" rx="40" ry="18" fill="#B8C4D6"/>`,
  drops: () => {
    let d = '';
    for (let i = 0; i < 30; i++) {
      const x = -360 + ((i * 97) % 720), y = -120 + ((i * 53) % 240);
      d += `<path d="M${x} ${y - 14} C${x + 8} ${y - 2} ${x + 9} ${y + 10} ${x} ${y + 10} C${x - 9} ${y + 10} ${x - 8} ${y - 2} ${x} ${y - 14} Z"/>`;
    }
    return `<g fill="#6FA8DC" opacity="0.85">${d}</g>`;
  },
  rainbow: () => {
    const colors = ['#FF7C70', '#FFB347', '#FFE066', '#8ED081', '#7FC8F8', '#B38CFF'];
    return colors.map((c, i) => { const r = 340 - i * 26; return `<path d="M${-r} 0 A${r} ${r} 0 0 1 ${r} 0" fill="none" stroke="${c}" stroke-width="27"/>`; }).join('') +
      g(-300, -10, 0.9, parts.cloud()) + g(300, -10, 0.9, parts.cloud());
  },
  moon: () => `<defs><mask id="moonCut"><rect x="-100" y="-100" width="200" height="200" fill="#fff"/><circle cx="36" cy="-26" r="70" fill="#000"/></mask></defs>` +
    `<circle r="78" fill="#FFE38A" mask="url(#moonCut)"/><circle cx="-40" cy="18" r="8" fill="#F5C85A" mask="url(#moonCut)"/>`,
  stars: () => {
    const at = [[-380, -40, 1], [-250, 30, 0.7], [-120, -50, 0.9], [30, 20, 0.6], [160, -60, 1], [300, 10, 0.8], [400, -50, 0.6], [-320, 90, 0.5], [240, 90, 0.5]];
    const star = 'M0 -20 L6 -6 L21 -6 L9 3 L13 18 L0 9 L-13 18 L-9 3 L-21 -6 L-6 -6 Z';
    return at.map(([x, y, s]) => g(x, y, s, `<path d="${star}" fill="#FFE066"/>`)).join('');
  },
  tree: () => `<path d="M-22 0 L-16 -170 L16 -170 L22 0 Z" fill="#A8714A"/>` +
    `<g fill="#5DB98A"><circle cx="-70" cy="-200" r="72"/><circle cx="70" cy="-200" r="72"/><circle cx="0" cy="-270" r="88"/><circle cx="0" cy="-180" r="70"/></g>` +
    `<circle cx="-30" cy="-290" r="30" fill="#7FD1A3" opacity="0.7"/>`,
  flower: (o) => {
    const c = o.color || '#FF8FA3';
    let petals = '';
    for (let i = 0; i < 5; i++) {
      const a = (i * 2 * Math.PI) / 5 - Math.PI / 2;
      petals += `<circle cx="${(Math.cos(a) * 30).toFixed(1)}" cy="${(-150 + Math.sin(a) * 30).toFixed(1)}" r="26" fill="${c}"/>`;
    }
    return `<path d="M0 0 C4 -50 -4 -100 0 -150" fill="none" stroke="#4FA66F" stroke-width="9" stroke-linecap="round"/>` +
      `<path d="M0 -50 C20 -80 50 -80 60 -66 C44 -48 20 -44 0 -50 Z" fill="#6CC28B"/>` +
      `<path d="M0 -80 C-20 -106 -50 -106 -58 -92 C-44 -74 -20 -72 0 -80 Z" fill="#6CC28B"/>` + petals +
      `<circle cy="-150" r="22" fill="#FFE58A"/>` + (o.face ? `<circle cx="-7" cy="-154" r="3.5" fill="${ink}"/><circle cx="7" cy="-154" r="3.5" fill="${ink}"/><path d="M-7 -144 Q0 -138 7 -144" fill="none" stroke="${ink}" stroke-width="2.5" stroke-linecap="round"/>` : '');
  },
  grass: () => `<g fill="#4FA66F"><path d="M-40 0 C-40 -30 -50 -50 -60 -66 C-34 -50 -24 -30 -20 0 Z"/><path d="M-14 0 C-14 -40 -8 -70 0 -90 C8 -70 14 -40 14 0 Z"/><path d="M20 0 C24 -30 34 -50 60 -66 C50 -50 40 -30 40 0 Z"/></g>`,
  house: (o) => `<rect x="-110" y="-170" width="220" height="170" fill="#FFE2C2"/><path d="M-140 -160 L0 -270 L140 -160 Z" fill="#E9785C"/>` +
    `<rect x="-30" y="-100" width="60" height="100" rx="8" fill="#B97A56"/><circle cx="16" cy="-50" r="5" fill="#FFD36B"/>` +
    `<rect x="-92" y="-140" width="46" height="46" rx="6" fill="${o.lit ? '#FFE066' : '#A9D8F2'}"/><rect x="46" y="-140" width="46" height="46" rx="6" fill="${o.lit ? '#FFE066' : '#A9D8F2'}"/>`,
  bird: (o) => {
    const c = o.color || '#5BA8E6';
    const wing = o.fly ? `<path d="M-6 -6 C-20 -60 20 -70 30 -30 Z" fill="${c}" opacity="0.85"/>` : `<ellipse cx="-4" cy="6" rx="24" ry="14" fill="#FFFFFF" opacity="0.45"/>`;
    return `<path d="M-48 0 L-70 -16 L-66 12 Z" fill="${c}"/><ellipse rx="50" ry="38" fill="${c}"/>` + wing +
      `<circle cx="26" cy="-10" r="7" fill="${ink}"/><circle cx="28" cy="-12" r="2.5" fill="#fff"/><path d="M46 -4 L66 2 L46 10 Z" fill="#FFB347"/>`;
  },
  fish: (o) => {
    const c = o.color || '#FF9E5A';
    return g(0, 0, 1, `<path d="M-60 0 L-100 -34 L-96 34 Z" fill="${c}"/><ellipse rx="70" ry="44" fill="${c}"/>` +
      `<path d="M-10 -40 C0 -64 30 -60 30 -36 Z" fill="${c}"/><path d="M-20 -30 C-6 0 -6 10 -20 34" fill="none" stroke="#fff" stroke-width="5" opacity="0.6"/>` +
      `<circle cx="34" cy="-8" r="9" fill="${ink}"/><circle cx="37" cy="-11" r="3" fill="#fff"/><path d="M52 16 Q60 20 66 14" fill="none" stroke="${ink}" stroke-width="4" stroke-linecap="round"/>`, o.flip);
  },
  lamb: (o) => {
    let wool = '';
    for (const [x, y] of [[-60, -100], [-20, -120], [20, -120], [60, -100], [-70, -70], [70, -70], [-30, -70], [30, -70], [0, -90]])
      wool += `<circle cx="${x}" cy="${y}" r="36" fill="#FFFFFF"/>`;
    return `<g fill="#6B5548"><rect x="-56" y="-50" width="16" height="50" rx="8"/><rect x="-22" y="-50" width="16" height="50" rx="8"/><rect x="14" y="-50" width="16" height="50" rx="8"/><rect x="46" y="-50" width="16" height="50" rx="8"/></g>` +
      `<g stroke="#E8DCCF" stroke-width="3">${wool}</g>` +
      `<ellipse cx="96" cy="-136" rx="20" ry="10" fill="#6B5548" transform="rotate(-20 96 -136)"/><ellipse cx="132" cy="-122" rx="44" ry="40" fill="#F3E6D8"/>` +
      `<circle cx="126" cy="-154" r="22" fill="#FFFFFF"/><circle cx="120" cy="-124" r="6" fill="${ink}"/><circle cx="148" cy="-124" r="6" fill="${ink}"/>` +
      `<ellipse cx="138" cy="-104" rx="8" ry="5" fill="#FF9C8F"/>` +
      (o.think ? `<circle cx="180" cy="-190" r="8" fill="#fff"/><circle cx="200" cy="-220" r="12" fill="#fff"/><ellipse cx="250" cy="-280" rx="56" ry="42" fill="#fff"/>` + heart(250, -282, 1.1) : '') +
      (o.heart ? heart(60, -230, 1.2) + heart(170, -250, 0.9, '#FF9EB0') + heart(-40, -210, 0.8, '#FFB3C1') : '');
  },
  cow: () => `<g fill="#8A6B5A"><rect x="-80" y="-70" width="22" height="70" rx="10"/><rect x="-40" y="-70" width="22" height="70" rx="10"/><rect x="30" y="-70" width="22" height="70" rx="10"/><rect x="66" y="-70" width="22" height="70" rx="10"/></g>` +
    `<rect x="-110" y="-180" width="220" height="130" rx="60" fill="#FFFFFF" stroke="#E4D8CC" stroke-width="4"/>` +
    `<path d="M-60 -178 C-30 -160 -40 -120 -80 -110 C-100 -130 -96 -166 -60 -178 Z" fill="#9C6B4E"/><ellipse cx="30" cy="-100" rx="34" ry="24" fill="#9C6B4E"/>` +
    `<path d="M-110 -120 C-140 -110 -146 -80 -134 -60" fill="none" stroke="#8A6B5A" stroke-width="8" stroke-linecap="round"/>` +
    `<path d="M100 -220 C96 -246 110 -256 120 -250 L116 -220 Z M168 -220 C172 -246 158 -256 148 -250 L152 -220 Z" fill="#F5E6B8"/>` +
    `<ellipse cx="134" cy="-180" rx="54" ry="50" fill="#FFFFFF" stroke="#E4D8CC" stroke-width="4"/><ellipse cx="86" cy="-200" rx="18" ry="10" fill="#9C6B4E"/><ellipse cx="182" cy="-200" rx="18" ry="10" fill="#9C6B4E"/>` +
    `<circle cx="116" cy="-192" r="7" fill="${ink}"/><circle cx="152" cy="-192" r="7" fill="${ink}"/><ellipse cx="134" cy="-152" rx="36" ry="22" fill="#FFC2B4"/><circle cx="122" cy="-152" r="4" fill="#D9776A"/><circle cx="146" cy="-152" r="4" fill="#D9776A"/>`,
  duck: () => `<ellipse cx="0" cy="6" rx="120" ry="20" fill="#8FCBEA" opacity="0.6"/>` +
    `<path d="M-90 -20 C-90 -80 60 -90 80 -40 C90 -10 60 10 0 10 C-60 10 -90 0 -90 -20 Z" fill="#FFD84D"/><path d="M-90 -30 L-120 -56 L-100 -10 Z" fill="#FFD84D"/>` +
    `<path d="M-40 -50 C-10 -70 30 -56 30 -34 C0 -30 -30 -34 -40 -50 Z" fill="#FFC21F"/>` +
    `<circle cx="60" cy="-100" r="42" fill="#FFD84D"/><circle cx="72" cy="-110" r="7" fill="${ink}"/><circle cx="74" cy="-112" r="2.5" fill="#fff"/>` +
    `<path d="M96 -98 C122 -102 128 -86 98 -82 Z" fill="#FF9E3D"/>`,
  cat: () => `<path d="M-90 -60 C-140 -70 -150 -130 -120 -150" fill="none" stroke="#F4A259" stroke-width="16" stroke-linecap="round"/>` +
    `<g fill="#E08E45"><rect x="-70" y="-44" width="20" height="44" rx="10" transform="rotate(20 -60 -22)"/><rect x="40" y="-44" width="20" height="44" rx="10" transform="rotate(-20 50 -22)"/></g>` +
    `<ellipse cx="-10" cy="-70" rx="90" ry="44" fill="#F4A259"/><path d="M-40 -108 l10 70 M-6 -112 l4 74" stroke="#E08E45" stroke-width="10" stroke-linecap="round"/>` +
    `<path d="M50 -160 L58 -204 L86 -172 Z M118 -172 L142 -204 L148 -160 Z" fill="#F4A259"/><circle cx="98" cy="-134" r="52" fill="#F4A259"/>` +
    `<circle cx="80" cy="-140" r="7" fill="${ink}"/><circle cx="116" cy="-140" r="7" fill="${ink}"/><path d="M92 -120 L104 -120 L98 -112 Z" fill="#FF8C7A"/>` +
    `<path d="M90 -108 Q98 -100 106 -108" fill="none" stroke="${ink}" stroke-width="3" stroke-linecap="round"/>`,
  kid: (o) => {
    const shirt = o.shirt || '#FF9E7A';
    const hair = o.hair === 'girl'
      ? `<circle cx="-58" cy="-230" r="20" fill="#5B3A29"/><circle cx="58" cy="-230" r="20" fill="#5B3A29"/><path d="M-52 -250 C-52 -300 52 -300 52 -250 C30 -270 -30 -270 -52 -250 Z" fill="#5B3A29"/>`
      : `<path d="M-52 -244 C-56 -300 56 -300 52 -244 C40 -262 10 -270 -10 -262 C-24 -270 -40 -262 -52 -244 Z" fill="#5B3A29"/>`;
    const armR = o.wave ? `<path d="M36 -150 L74 -210" stroke="${shirt}" stroke-width="20" stroke-linecap="round"/><circle cx="78" cy="-216" r="13" fill="${skin}"/>`
      : `<path d="M36 -150 L56 -90" stroke="${shirt}" stroke-width="20" stroke-linecap="round"/><circle cx="58" cy="-84" r="12" fill="${skin}"/>`;
    return `<g fill="#5C6BC0"><rect x="-28" y="-70" width="22" height="70" rx="10"/><rect x="6" y="-70" width="22" height="70" rx="10"/></g>` +
      `<ellipse cx="-18" cy="-2" rx="18" ry="8" fill="#E9785C"/><ellipse cx="18" cy="-2" rx="18" ry="8" fill="#E9785C"/>` +
      `<path d="M-40 -60 L-32 -170 L32 -170 L40 -60 Z" fill="${shirt}"/>` +
      `<path d="M-36 -150 L-56 -90" stroke="${shirt}" stroke-width="20" stroke-linecap="round"/><circle cx="-58" cy="-84" r="12" fill="${skin}"/>` + armR +
      `<circle cy="-226" r="56" fill="${skin}"/>` + hair + `<g transform="translate(0 -220)">${eyes(20, -4, 6)}${cheeks(34, 14)}${smile(10, 12)}</g>`;
  },
  mom: (o) => {
    const umbrella = o.umbrella
      ? `<path d="M60 -180 L60 -330" stroke="#8A6B5A" stroke-width="8" stroke-linecap="round"/><path d="M-90 -320 C-80 -420 200 -420 210 -320 C180 -336 150 -336 120 -320 C90 -336 30 -336 0 -320 C-30 -336 -60 -336 -90 -320 Z" fill="#FF7C70"/><path d="M60 -400 C30 -360 20 -340 30 -322 M60 -400 C90 -360 100 -340 90 -322" fill="none" stroke="#FFB3A8" stroke-width="5"/>`
      : '';
    return umbrella + `<g fill="#7A5C4E"><rect x="-26" y="-60" width="18" height="60" rx="8"/><rect x="8" y="-60" width="18" height="60" rx="8"/></g>` +
      `<path d="M-70 -60 L-36 -220 L36 -220 L70 -60 Z" fill="#E86A8A"/>` +
      `<path d="M-34 -206 L-62 -130" stroke="#E86A8A" stroke-width="20" stroke-linecap="round"/><circle cx="-64" cy="-124" r="12" fill="${skin}"/>` +
      `<path d="M34 -206 L58 -176" stroke="#E86A8A" stroke-width="20" stroke-linecap="round"/><circle cx="60" cy="-172" r="12" fill="${skin}"/>` +
      `<path d="M-58 -270 C-70 -200 -50 -190 -40 -200 L40 -200 C50 -190 70 -200 58 -270 Z" fill="#5B3A29"/>` +
      `<circle cy="-272" r="52" fill="${skin}"/><path d="M-56 -276 C-60 -340 60 -340 56 -276 C40 -310 -10 -314 -56 -276 Z" fill="#5B3A29"/>` +
      `<g transform="translate(0 -266)">${eyes(18, -4, 6)}${cheeks(32, 14)}${smile(10, 12)}</g>`;
  },
  dad: () => `<g fill="#4E5D7A"><rect x="-34" y="-120" width="28" height="120" rx="12"/><rect x="6" y="-120" width="28" height="120" rx="12"/></g>` +
    `<path d="M-54 -110 L-46 -250 L46 -250 L54 -110 Z" fill="#5DB98A"/>` +
    `<path d="M-48 -236 L-74 -150" stroke="#5DB98A" stroke-width="24" stroke-linecap="round"/><circle cx="-76" cy="-142" r="14" fill="${skin}"/>` +
    `<path d="M48 -236 L74 -150" stroke="#5DB98A" stroke-width="24" stroke-linecap="round"/><circle cx="76" cy="-142" r="14" fill="${skin}"/>` +
    `<circle cy="-300" r="56" fill="${skin}"/><path d="M-56 -310 C-60 -370 60 -370 56 -310 C46 -330 -46 -336 -56 -310 Z" fill="#3E2A20"/>` +
    `<g transform="translate(0 -294)">${eyes(20, -4, 6)}${cheeks(34, 14)}${smile(10, 14)}</g>`,
  doudou: (o) => {
    const face = o.sleep
      ? `<path d="M-62 -200 Q-50 -188 -38 -200 M38 -200 Q50 -188 62 -200" fill="none" stroke="#302824" stroke-width="8" stroke-linecap="round"/><path d="M-14 -146 Q0 -138 14 -146" fill="none" stroke="#302824" stroke-width="6" stroke-linecap="round"/>`
      : `<ellipse cx="-50" cy="-210" rx="24" ry="30" fill="#302824"/><ellipse cx="50" cy="-210" rx="24" ry="30" fill="#302824"/><circle cx="-42" cy="-222" r="9" fill="#fff"/><circle cx="58" cy="-222" r="9" fill="#fff"/>` +
        `<path d="M-30 -160 C-18 -136 18 -136 30 -160" fill="#B83F2B" stroke="#302824" stroke-width="8" stroke-linecap="round" stroke-linejoin="round"/>`;
    return `<ellipse cx="-56" cy="-18" rx="38" ry="20" fill="#D9553A"/><ellipse cx="56" cy="-18" rx="38" ry="20" fill="#D9553A"/>` +
      `<ellipse cx="-156" cy="-148" rx="30" ry="44" fill="#EE7451" transform="rotate(28 -156 -148)"/><ellipse cx="156" cy="-148" rx="30" ry="44" fill="#EE7451" transform="rotate(-28 156 -148)"/>` +
      `<path d="M0 -346 C-2 -370 2 -388 8 -406" fill="none" stroke="#2F8F7A" stroke-width="10" stroke-linecap="round"/>` +
      `<path d="M6 -392 C-24 -390 -50 -404 -58 -436 C-24 -440 2 -422 6 -392 Z M8 -396 C20 -426 48 -442 82 -436 C76 -404 48 -390 8 -396 Z" fill="#4FB892"/>` +
      `<path d="M0 -362 C108 -362 164 -276 164 -170 C164 -66 90 -14 0 -14 C-90 -14 -164 -66 -164 -170 C-164 -276 -108 -362 0 -362 Z" fill="#F7895F"/>` +
      `<ellipse cx="0" cy="-82" rx="96" ry="58" fill="#FFE6D2" opacity="0.85"/><ellipse cx="-60" cy="-296" rx="46" ry="24" fill="#FFFFFF" opacity="0.28" transform="rotate(-24 -60 -296)"/>` +
      face + `<ellipse cx="-96" cy="-160" rx="26" ry="15" fill="#FF7C70" opacity="0.55"/><ellipse cx="96" cy="-160" rx="26" ry="15" fill="#FF7C70" opacity="0.55"/>`;
  },
  window: (o) => {
    const sky = { dawn: '#FFD9A8', day: '#BFE6FF', night: '#2B3A67' }[o.sky || 'day'];
    const extra = o.sky === 'night' ? g(30, -30, 0.35, parts.moon()) + `<circle cx="-60" cy="40" r="5" fill="#FFE066"/><circle cx="-20" cy="-60" r="4" fill="#FFE066"/>`
      : o.sky === 'dawn' ? `<circle cx="20" cy="50" r="44" fill="#FFC93C"/>` : g(-30, -20, 0.45, parts.cloud());
    return `<rect x="-130" y="-110" width="260" height="220" rx="16" fill="#FFFFFF"/><rect x="-114" y="-94" width="228" height="188" rx="8" fill="${sky}"/>` + extra +
      `<path d="M0 -94 V94 M-114 0 H114" stroke="#FFFFFF" stroke-width="12"/>`;
  },
  bed: () => `<rect x="-240" y="-70" width="480" height="70" rx="14" fill="#B97A56"/><rect x="-250" y="-200" width="34" height="200" rx="14" fill="#A0653F"/>` +
    `<rect x="-210" y="-120" width="120" height="56" rx="26" fill="#FFFFFF"/><path d="M-120 -130 C-40 -150 160 -150 230 -120 L230 -60 L-120 -60 Z" fill="#7FC8F8"/>` +
    `<path d="M-80 -110 H200 M-60 -84 H210" stroke="#A9DCFA" stroke-width="8" stroke-linecap="round"/>`,
  basin: () => `<rect x="-18" y="-160" width="36" height="160" fill="#C9B3A3"/><rect x="-90" y="-14" width="180" height="14" rx="7" fill="#B39A88"/>` +
    `<path d="M-130 -190 H130 C124 -140 90 -120 0 -120 C-90 -120 -124 -140 -130 -190 Z" fill="#9ED7F0"/><ellipse cx="0" cy="-190" rx="130" ry="22" fill="#C9ECFA"/>` +
    `<g fill="#FFFFFF" opacity="0.9"><circle cx="-60" cy="-220" r="16"/><circle cx="-30" cy="-240" r="11"/><circle cx="40" cy="-226" r="14"/><circle cx="70" cy="-250" r="9"/></g>`,
  table: () => `<rect x="-260" y="-170" width="520" height="30" rx="10" fill="#C98B5E"/><rect x="-230" y="-140" width="26" height="140" fill="#A96F47"/><rect x="204" y="-140" width="26" height="140" fill="#A96F47"/>`,
  bowl: () => `<path d="M-70 -60 H70 C66 -20 40 0 0 0 C-40 0 -66 -20 -70 -60 Z" fill="#7FC8F8"/><ellipse cx="0" cy="-62" rx="70" ry="14" fill="#FFFFFF"/>` +
    `<path d="M-20 -90 C-30 -110 -10 -120 -20 -140 M16 -90 C6 -110 26 -120 16 -140" fill="none" stroke="#E0D6CC" stroke-width="6" stroke-linecap="round"/>`,
  cup: () => `<rect x="-34" y="-80" width="68" height="80" rx="12" fill="#FFB3A8"/><path d="M34 -60 C60 -60 60 -24 34 -24" fill="none" stroke="#FFB3A8" stroke-width="10"/><ellipse cx="0" cy="-78" rx="30" ry="8" fill="#FFFFFF"/>`,
  paper: () => `<rect x="-150" y="-20" width="300" height="36" rx="6" fill="#FFFFFF" transform="skewX(-20)"/>` +
    `<circle cx="-70" cy="-2" r="10" fill="#FFC93C"/><path d="M-20 6 L10 -10 L40 6" fill="none" stroke="#E9785C" stroke-width="5" stroke-linecap="round"/>` +
    `<rect x="60" y="-8" width="40" height="10" rx="4" fill="#5DB98A" transform="rotate(-20 80 -3)"/>`,
  seed: () => `<ellipse cx="0" cy="0" rx="30" ry="20" fill="#8A5A3B"/><path d="M-14 -4 Q0 -12 14 -4" fill="none" stroke="#B98762" stroke-width="4" stroke-linecap="round"/>`,
  sprout: () => `<path d="M0 0 C2 -30 -2 -60 0 -90" fill="none" stroke="#4FA66F" stroke-width="9" stroke-linecap="round"/>` +
    `<path d="M0 -80 C-10 -120 -60 -130 -76 -110 C-56 -84 -20 -80 0 -80 Z M0 -86 C10 -126 60 -136 76 -116 C56 -90 20 -86 0 -86 Z" fill="#6CC28B"/>`,
  melon: () => `<path d="M-130 -10 C-160 -20 -170 -50 -150 -70" fill="none" stroke="#4FA66F" stroke-width="7"/><path d="M-150 -70 C-190 -80 -190 -120 -150 -130 C-130 -110 -130 -90 -150 -70 Z" fill="#6CC28B"/>` +
    `<ellipse cx="0" cy="-80" rx="130" ry="86" fill="#4FA66F"/>` +
    `<g fill="none" stroke="#2F7A4F" stroke-width="12" stroke-linecap="round"><path d="M-80 -150 C-110 -100 -110 -60 -80 -12"/><path d="M-20 -164 C-40 -110 -40 -50 -20 -2"/><path d="M40 -162 C30 -110 30 -50 40 -2"/><path d="M96 -140 C110 -100 110 -60 96 -18"/></g>` +
    `<ellipse cx="-50" cy="-130" rx="30" ry="12" fill="#FFFFFF" opacity="0.25" transform="rotate(-20 -50 -130)"/>`,
  fruit: () => `<path d="M0 0 V-220 M0 -120 C40 -130 60 -150 70 -180 M0 -160 C-40 -170 -60 -190 -66 -210" fill="none" stroke="#4FA66F" stroke-width="10" stroke-linecap="round"/>` +
    `<g fill="#6CC28B"><ellipse cx="40" cy="-220" rx="30" ry="14" transform="rotate(-30 40 -220)"/><ellipse cx="-40" cy="-100" rx="30" ry="14" transform="rotate(30 -40 -100)"/></g>` +
    [[70, -150, 34], [-66, -180, 30], [20, -70, 36], [-30, -40, 30]].map(([x, y, r]) => `<circle cx="${x}" cy="${y}" r="${r}" fill="#F2544B"/><circle cx="${x - r / 3}" cy="${y - r / 3}" r="${r / 4}" fill="#FFFFFF" opacity="0.4"/><path d="M${x - 10} ${y - r + 2} L${x} ${y - r - 8} L${x + 10} ${y - r + 2}" fill="none" stroke="#3E8F5A" stroke-width="5" stroke-linecap="round"/>`).join(''),
  bug: () => `<ellipse cx="-14" cy="-14" rx="26" ry="16" fill="#FFFFFF" opacity="0.7" transform="rotate(-30 -14 -14)"/><ellipse cx="14" cy="-14" rx="26" ry="16" fill="#FFFFFF" opacity="0.7" transform="rotate(30 14 -14)"/>` +
    `<circle cx="0" cy="14" r="34" fill="#F2544B"/><path d="M0 -20 V48" stroke="${ink}" stroke-width="4"/><g fill="${ink}"><circle cx="-16" cy="6" r="6"/><circle cx="16" cy="6" r="6"/><circle cx="-14" cy="30" r="5"/><circle cx="14" cy="30" r="5"/></g>` +
    `<circle cx="0" cy="-24" r="16" fill="${ink}"/><circle cx="-6" cy="-27" r="3" fill="#fff"/><circle cx="6" cy="-27" r="3" fill="#fff"/>`,
  bee: () => `<ellipse cx="-10" cy="-34" rx="22" ry="30" fill="#FFFFFF" opacity="0.75" transform="rotate(-20 -10 -34)"/><ellipse cx="16" cy="-34" rx="22" ry="30" fill="#FFFFFF" opacity="0.75" transform="rotate(20 16 -34)"/>` +
    `<ellipse rx="46" ry="32" fill="#FFD84D"/><path d="M-16 -30 V30 M8 -32 V32" stroke="${ink}" stroke-width="10"/><path d="M-46 0 L-60 0" stroke="${ink}" stroke-width="5" stroke-linecap="round"/>` +
    `<circle cx="30" cy="-6" r="5" fill="${ink}"/><path d="M26 10 Q32 14 38 10" fill="none" stroke="${ink}" stroke-width="3" stroke-linecap="round"/>`,
  basket: () => `<ellipse cx="-30" cy="-96" rx="56" ry="40" fill="#4FA66F"/><path d="M-56 -126 C-64 -96 -64 -76 -56 -60 M-20 -134 C-28 -100 -28 -76 -20 -58" fill="none" stroke="#2F7A4F" stroke-width="8"/>` +
    `<circle cx="40" cy="-96" r="30" fill="#F2544B"/><circle cx="80" cy="-86" r="26" fill="#F2544B"/>` +
    `<path d="M-110 -80 H110 L90 0 H-90 Z" fill="#D9A066"/><path d="M-100 -54 H100 M-94 -28 H94" stroke="#B97A46" stroke-width="6"/><path d="M-80 -80 C-80 -170 80 -170 80 -80" fill="none" stroke="#B97A46" stroke-width="10"/>`,
};

const skies = {
  day: ['#BFE6FF', '#EEF9FF'],
  dawn: ['#FFD9A8', '#FFF6EA'],
  rain: ['#AEBBCF', '#E3E8EF'],
  night: ['#26335E', '#4B5D94'],
  evening: ['#FFC59E', '#FFEBD2'],
  room: ['#FFF1DE', '#FFE9CF'],
};

const grounds = {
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

// One picture: the backdrop of the sky and the ground, then each part in order.
export function scene(picture) {
  const sky = skies[picture.sky];
  const ground = grounds[picture.ground];
  if (!sky) throw new Error(`unknown sky ${picture.sky}`);
  if (ground === undefined) throw new Error(`unknown ground ${picture.ground}`);
  let body = '';
  for (const [name, x, y, s, opts] of picture.parts) {
    const draw = parts[name];
    if (!draw) throw new Error(`unknown part ${name}`);
    body += g(x, y, s, draw(opts || {}), (opts || {}).flip && name !== 'fish');
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}">` +
    `<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${sky[0]}"/><stop offset="1" stop-color="${sky[1]}"/></linearGradient></defs>` +
    `<rect width="${W}" height="${H}" fill="url(#sky)"/>${ground}${body}</svg>\n`;
}

export const partNames = Object.keys(parts);
