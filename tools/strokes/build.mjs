// Builds the application's packaged stroke-order resource for every character of the curriculum.
//
//   cd tools/strokes && npm ci && node build.mjs
//
// Reads server/content/curriculum.json, takes each character's stroke medians from
// hanzi-writer-data and its stroke names from cnchar-order, converts the medians to the unit square
// of the writing box (x to the right, y downwards) with 2 to 8 points per stroke, checks the two
// sources against each other, and writes app/assets/strokes/stroke_order.bin together with
// left-out.txt (characters without usable data) and check-report.txt (what the check found).
// Re-run it whenever the curriculum changes; the output depends only on the inputs.

import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const curriculumFile = join(root, 'server', 'content', 'curriculum.json');
const outFile = join(root, 'app', 'assets', 'strokes', 'stroke_order.bin');

const cnchar = require('cnchar');
cnchar.use(require('cnchar-order'));

// --- Geometry -----------------------------------------------------------------------------------

// hanzi-writer-data draws in a 1024 box whose y grows upwards from a baseline 124 below the
// bottom edge; the writing box's unit square has y growing downwards.
export function toUnit([x, y]) {
  const clamp = (v) => Math.min(1, Math.max(0, v));
  return [clamp(x / 1024), clamp((900 - y) / 1024)];
}

function distanceToSegment(p, a, b) {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2));
  return Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

// Ramer-Douglas-Peucker: keeps the points that lie farthest from the simplified line, so corners
// (the turn of a 横折, the tip of a hook) survive while the points along a straight run go.
function rdp(points, tolerance) {
  if (points.length <= 2) return points.slice();
  let worst = 0;
  let at = 0;
  for (let i = 1; i < points.length - 1; i++) {
    const d = distanceToSegment(points[i], points[0], points[points.length - 1]);
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  if (worst <= tolerance) return [points[0], points[points.length - 1]];
  const left = rdp(points.slice(0, at + 1), tolerance);
  const right = rdp(points.slice(at), tolerance);
  return left.slice(0, -1).concat(right);
}

// Drops points that repeat their predecessor, then simplifies to at most 8 points (the tolerance
// grows until it fits); a stroke always keeps its first and last point.
export function simplifyStroke(unitPoints) {
  const distinct = unitPoints.filter((p, i) => i === 0 || Math.hypot(p[0] - unitPoints[i - 1][0], p[1] - unitPoints[i - 1][1]) > 1e-4);
  if (distinct.length === 1) distinct.push([distinct[0][0] + 1e-3, distinct[0][1] + 1e-3]);
  let tolerance = 0.008;
  let simplified = rdp(distinct, tolerance);
  while (simplified.length > 8) {
    tolerance *= 1.5;
    simplified = rdp(distinct, tolerance);
  }
  return simplified;
}

// The point that lies that fraction of the polyline's length from its start.
export function pointAlong(points, fraction) {
  const lengths = points.slice(1).map((p, i) => Math.hypot(p[0] - points[i][0], p[1] - points[i][1]));
  let remaining = fraction * lengths.reduce((a, b) => a + b, 0);
  for (let i = 0; i < lengths.length; i++) {
    if (remaining <= lengths[i] && lengths[i] > 0) {
      const t = remaining / lengths[i];
      return [points[i][0] + t * (points[i + 1][0] - points[i][0]), points[i][1] + t * (points[i + 1][1] - points[i][1])];
    }
    remaining -= lengths[i];
  }
  return points[points.length - 1];
}

// --- Names ----------------------------------------------------------------------------------------

// cnchar writes alternatives ("斜钩|卧钩") and numbered variants ("点2"); the first plain name is kept.
export function cleanName(name) {
  return name.split('|')[0].replace(/[0-9]+$/u, '');
}

// The direction a stroke of that name starts in, as a test on the way from its first point to the
// point a third along it (y downwards); null when the name says nothing dependable about it. The
// medians open with the brush's short entry, so the first segment alone would mislead.
function startDirectionCheck(name) {
  if (name.startsWith('横')) return ([dx, dy]) => dx > 0 && Math.abs(dy) < 1.2 * dx + 0.02;
  if (name === '提') return ([dx, dy]) => dx > -0.01 && dy < 0;
  if (name.startsWith('竖')) return ([dx, dy]) => dy > 0 && Math.abs(dx) < dy + 0.02;
  // A 撇 may fall straight down before it sweeps left (月, 大).
  if (name.startsWith('撇')) return ([dx, dy]) => dx < 0.07 && dy > -0.03 && (dx < 0 || dy > 2 * dx);
  // A flat 捺 (辶) runs to the right.
  if (name === '捺') return ([dx, dy]) => dx > 0 && dy > -0.03;
  if (name === '点') return ([, dy]) => dy > -0.01;
  return null;
}

// --- Build ----------------------------------------------------------------------------------------

function curriculumCharacters() {
  const content = JSON.parse(readFileSync(curriculumFile, 'utf8'));
  const seen = new Set();
  const list = [];
  for (const entry of content.characters) {
    const c = entry.char;
    if (typeof c === 'string' && [...c].length === 1 && !seen.has(c)) {
      seen.add(c);
      list.push(c);
    }
  }
  return list;
}

function medianData(character) {
  const file = join(here, 'node_modules', 'hanzi-writer-data', `${character}.json`);
  if (!existsSync(file)) return null;
  return JSON.parse(readFileSync(file, 'utf8')).medians;
}

function strokeNames(character) {
  const result = cnchar.stroke(character, 'order', 'name');
  const names = Array.isArray(result) ? result[0] : null;
  return Array.isArray(names) ? names.map(cleanName) : null;
}

export function convertCharacter(character) {
  const medians = medianData(character);
  if (!medians) return { error: 'no medians in hanzi-writer-data' };
  const names = strokeNames(character);
  if (!names || names.length === 0) return { error: 'no stroke names in cnchar-order' };
  if (names.length !== medians.length)
    return { error: `stroke counts differ: ${medians.length} medians, ${names.length} names (${names.join(' ')})` };
  const geometry = medians.map((median) => simplifyStroke(median.map(toUnit)));
  const fits = (i, points) => {
    const check = startDirectionCheck(names[i]);
    const a = points[0];
    const b = pointAlong(points, 1 / 3);
    return !check || check([b[0] - a[0], b[1] - a[1]]);
  };
  // Where the medians' order disagrees with the stroke names (mainland order), a 横 and a 竖 next
  // to each other whose geometry plainly shows the other's way are put in the names' order (盖: the
  // 竖 of 土 comes before its last 横).
  const way = (points) => {
    const a = points[0];
    const b = pointAlong(points, 1 / 3);
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    if (dx > 0 && Math.abs(dx) > 2 * Math.abs(dy)) return '横';
    if (dy > 0 && Math.abs(dy) > 2 * Math.abs(dx)) return '竖';
    return null;
  };
  const reordered = [];
  for (let i = 0; i + 1 < geometry.length; i++) {
    const pair = [names[i], names[i + 1]];
    if (!(pair.includes('横') && pair.includes('竖'))) continue;
    if (way(geometry[i]) === names[i + 1] && way(geometry[i + 1]) === names[i]) {
      [geometry[i], geometry[i + 1]] = [geometry[i + 1], geometry[i]];
      reordered.push(`strokes ${i + 1} and ${i + 2} (${names[i]}, ${names[i + 1]}) put in the mainland order`);
      i++;
    }
  }
  const strokes = geometry.map((points, i) => ({ name: names[i], points }));
  const warnings = [];
  strokes.forEach((stroke, i) => {
    if (fits(i, stroke.points)) return;
    const a = stroke.points[0];
    const b = pointAlong(stroke.points, 1 / 3);
    warnings.push(`stroke ${i + 1} (${stroke.name}) starts towards (${(b[0] - a[0]).toFixed(2)}, ${(b[1] - a[1]).toFixed(2)})`);
  });
  return { strokes, warnings, reordered };
}

// Binary layout (little-endian): "MTSO", version 1; the name table (count u8, then per name its
// UTF-8 length u8 and bytes); the character count u16; per character its UTF-8 length u8 and
// bytes, its stroke count u8, and per stroke the name's index u8, the point count u8 and each
// point as x u16, y u16 in ten-thousandths of the box side.
function encode(entries) {
  const names = [...new Set(entries.flatMap(([, strokes]) => strokes.map((s) => s.name)))];
  if (names.length > 255) throw new Error('too many stroke names');
  const bytes = [];
  const u8 = (v) => bytes.push(v & 0xff);
  const u16 = (v) => {
    u8(v);
    u8(v >> 8);
  };
  const text = (s) => {
    const b = Buffer.from(s, 'utf8');
    u8(b.length);
    for (const x of b) u8(x);
  };
  for (const ch of 'MTSO') u8(ch.charCodeAt(0));
  u8(1);
  u8(names.length);
  names.forEach(text);
  u16(entries.length);
  for (const [character, strokes] of entries) {
    text(character);
    u8(strokes.length);
    for (const stroke of strokes) {
      u8(names.indexOf(stroke.name));
      u8(stroke.points.length);
      for (const [x, y] of stroke.points) {
        u16(Math.round(x * 10000));
        u16(Math.round(y * 10000));
      }
    }
  }
  return Buffer.from(bytes);
}

const NOTICE = `明途识字 stroke-order data (stroke_order.bin)

The stroke paths of the characters outside the application's built-in table are derived from the
stroke medians of hanzi-writer-data (https://github.com/chanind/hanzi-writer-data, by David Chanin),
which derives them from the Make Me a Hanzi project (https://github.com/skishore/makemeahanzi), whose
graphics data come from the fonts AR PL KaitiM GB and AR PL UKai by Arphic Technology. They are
distributed under the Arphic Public License, reproduced below. The stroke names come from
cnchar-order by theajack (https://github.com/theajack/cnchar, MIT licence). The conversion (scaled
to the writing box, simplified to at most 8 points a stroke) is made by tools/strokes.
`;

function main() {
  const characters = curriculumCharacters();
  const entries = [];
  const leftOut = [];
  const report = [];
  const reorderedReport = [];
  for (const character of characters) {
    const result = convertCharacter(character);
    if (result.error) {
      leftOut.push(`${character}\t${result.error}`);
      continue;
    }
    for (const note of result.reordered) reorderedReport.push(`${character}\t${note}`);
    for (const warning of result.warnings) report.push(`${character}\t${warning}`);
    entries.push([character, result.strokes]);
  }
  const data = encode(entries);
  mkdirSync(dirname(outFile), { recursive: true });
  writeFileSync(outFile, data);
  writeFileSync(join(here, 'left-out.txt'),
    `# Curriculum characters without packaged stroke data (character, reason)\n${leftOut.join('\n')}${leftOut.length ? '\n' : ''}`);
  writeFileSync(join(here, 'check-report.txt'), [
    '# Strokes put in the mainland order of the stroke names (character, what changed)',
    ...reorderedReport,
    '',
    '# Strokes whose start does not go the way their name says, left as they are for review',
    '# (character, stroke, the way from its start to a third along it; y downwards)',
    ...report,
    '',
  ].join('\n'));
  // The stroke shapes derive from fonts under the Arphic Public License, which travels with them.
  const licence = readFileSync(join(here, 'node_modules', 'hanzi-writer-data', 'ARPHICPL.TXT'), 'utf8');
  writeFileSync(join(dirname(outFile), 'NOTICE.txt'), `${NOTICE}\n${licence}`);
  const points = entries.reduce((n, [, s]) => n + s.reduce((m, t) => m + t.points.length, 0), 0);
  console.log(`${entries.length} of ${characters.length} characters, ${points} points, ${data.length} bytes; ` +
    `${leftOut.length} left out, ${reorderedReport.length} reordered, ${report.length} direction notes`);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
