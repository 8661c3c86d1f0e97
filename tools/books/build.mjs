// Builds the picture books the reference server serves from the reviewed stories in books.json:
//   server/content/books.json                         the catalogue (texts, readings, asset addresses)
//   server/content/assets/covers/<id>.webp            one cover per book
//   server/content/assets/book_images/<id>/p<n>.webp  one picture per page
//   server/content/assets/ui_images/v1/*.webp         the pictures the home page and the game hub load
// Pictures are composed in art.mjs (books: Fluent Emoji on a drawn backdrop) and drawn in tools/art/*.svg (UI),
// and rendered with rsvg-convert and cwebp. Voices are not made here: the server reads the reviewed readings
// aloud on first request.
// A book opens when the child has learned the characters up to its unlock point (`requiredChars`): the first
// point of the teaching order at which the child can read 90 % of the book's running characters (its title
// and sentences, every occurrence counted). The build computes it; it is never written by hand.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { scene } from './art.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const contentDir = join(root, 'server', 'content');
const assets = join(contentDir, 'assets');
const source = JSON.parse(readFileSync(join(here, 'books.json'), 'utf8'));
const curriculum = JSON.parse(readFileSync(join(contentDir, 'curriculum.json'), 'utf8'));
const orderOf = new Map(curriculum.characters.map((c) => [c.char, c.curriculumOrder]));
const readableShare = 0.9;
// The content safety gate of the curriculum, over every text of the books as well.
const unsuitable = readFileSync(join(root, 'tools', 'content', 'unsuitable.txt'), 'utf8').split('\n')
  .map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
function gate(where, text) {
  for (const w of unsuitable) if (text.includes(w)) fail(`${where}: the safety gate refuses ${w} in ${text}`);
}

const idPattern = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const han = (text) => [...text].filter((c) => /\p{Script=Han}/u.test(c));
const syllables = (speech) => speech.replace(/[^a-z0-9ü ]/g, ' ').trim().split(/\s+/);
const syllablePattern = /^[a-zü]+[1-5]$/;

function fail(message) {
  throw new Error(`books.json: ${message}`);
}

// The reading must give one numbered syllable per character, so each character is read as reviewed.
function checkSpeech(where, text, speech) {
  const chars = han(text);
  const sy = syllables(speech);
  if (sy.length !== chars.length) fail(`${where}: ${chars.length} characters but ${sy.length} syllables in "${speech}"`);
  for (const s of sy) if (!syllablePattern.test(s)) fail(`${where}: "${s}" is not a numbered syllable`);
}

// The running characters of a book: its title and its sentences, every occurrence.
const runningChars = (b) => han([b.title, ...b.pages.flatMap((p) => p.sentences.map((s) => s.text))].join(''));

// The first point of the teaching order at which the share of the running characters already taught reaches
// readableShare; every character must be one the curriculum teaches.
function unlockPoint(b) {
  const chars = runningChars(b);
  const orders = chars.map((c) => {
    if (!orderOf.has(c)) fail(`${b.id}: ${c} is taught nowhere in the curriculum`);
    return orderOf.get(c);
  }).sort((x, y) => x - y);
  return orders[Math.ceil(chars.length * readableShare) - 1];
}

// The reading level follows the volume in which the book opens (300 characters a volume).
const levelOf = (required) => (required <= 300 ? 'L1' : required <= 600 ? 'L2' : 'L3');

function check(books) {
  const ids = new Set();
  const introEnds = new Map();
  for (const b of books) {
    if (!idPattern.test(b.id) || b.id.length > 40 || ids.has(b.id)) fail(`bad or repeated id ${b.id}`);
    ids.add(b.id);
    if ('requiredChars' in b || 'level' in b) fail(`${b.id}: the unlock point and the level are computed, not written`);
    b.requiredChars = unlockPoint(b);
    b.level = levelOf(b.requiredChars);
    if (b.requiredChars > 900) fail(`${b.id}: opens at ${b.requiredChars}, after the third volume`);
    const last = b.intro.text.split(/(?<=[。！？])/).filter(Boolean).pop();
    if (introEnds.has(last)) fail(`${b.id}: the introduction ends like ${introEnds.get(last)}'s`);
    introEnds.set(last, b.id);
    if (b.pages.length < 6 || b.pages.length > 10) fail(`${b.id}: ${b.pages.length} pages`);
    if (!b.titleEn || !b.title) fail(`${b.id}: title`);
    checkSpeech(`${b.id} intro`, b.intro.text, b.intro.speech);
    for (const t of [b.title, b.subtitle, b.intro.text]) gate(b.id, t);
    b.pages.forEach((p, i) => {
      if (!/^#[0-9A-F]{6}$/.test(p.background)) fail(`${b.id} p${i + 1}: background`);
      if (p.sentences.length < 1 || p.sentences.length > 2) fail(`${b.id} p${i + 1}: one or two sentences`);
      for (const s of p.sentences) {
        checkSpeech(`${b.id} p${i + 1}`, s.text, s.speech);
        gate(`${b.id} p${i + 1}`, s.text);
        if (!s.textEn) fail(`${b.id} p${i + 1}: English line`);
        for (const h of s.highlight) if (!s.text.includes(h) || [...h].length !== 1) fail(`${b.id} p${i + 1}: highlight ${h}`);
        // A highlighted character plays its lesson's voice: the child has learned it when the book opens.
        for (const h of s.highlight) if (orderOf.get(h) > b.requiredChars) fail(`${b.id} p${i + 1}: highlight ${h} is taught at ${orderOf.get(h)}, after the unlock point ${b.requiredChars}`);
      }
    });
  }
}

function render(svg, width, height, out, tmp) {
  mkdirSync(dirname(out), { recursive: true });
  const svgFile = join(tmp, 'in.svg');
  const pngFile = join(tmp, 'out.png');
  writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', ['-w', String(width), '-h', String(height), svgFile, '-o', pngFile]);
  execFileSync('cwebp', ['-quiet', '-q', '82', '-alpha_q', '100', pngFile, '-o', out]);
  const digest = createHash('sha256').update(readFileSync(out)).digest('hex');
  if (pictures.has(digest)) fail(`${out} is the same picture as ${pictures.get(digest)}`);
  pictures.set(digest, out);
}

const pictures = new Map();
check(source.books);
// The shelf climbs: books in the order in which they open.
const shelf = [...source.books].sort((x, y) => x.requiredChars - y.requiredChars);
const tmp = mkdtempSync(join(tmpdir(), 'books-'));
try {
  rmSync(join(assets, 'covers'), { recursive: true, force: true });
  rmSync(join(assets, 'book_images'), { recursive: true, force: true });
  const catalogue = [];
  for (const b of shelf) {
    render(scene(b.cover), 720, 480, join(assets, 'covers', `${b.id}.webp`), tmp);
    const pages = b.pages.map((p, i) => {
      const n = i + 1;
      render(scene(p.picture), 960, 640, join(assets, 'book_images', b.id, `p${n}.webp`), tmp);
      return {
        pageNumber: n,
        background: p.background,
        imageUrl: `book_images/${b.id}/p${n}.webp`,
        sentences: p.sentences.map((s, k) => ({
          text: s.text,
          textEn: s.textEn,
          audioUrl: `book_audio/${b.id}/p${n}_s${k + 1}.mp3`,
          highlightChars: s.highlight,
          speech: s.speech,
        })),
      };
    });
    catalogue.push({
      id: b.id,
      title: b.title,
      titleEn: b.titleEn,
      subtitle: b.subtitle,
      level: b.level,
      totalPages: pages.length,
      requiredChars: b.requiredChars,
      themes: b.themes,
      coverUrl: `covers/${b.id}.webp`,
      audioIntro: `book_audio/${b.id}/intro.mp3`,
      introText: b.intro.text,
      introSpeech: b.intro.speech,
      pages,
    });
    const chars = runningChars(b);
    const read = chars.filter((c) => orderOf.get(c) <= b.requiredChars).length;
    console.log(`${b.id}: cover and ${pages.length} pages, opens at ${b.requiredChars} (${b.level}), ` +
      `${read} of ${chars.length} running characters taught by then (${((100 * read) / chars.length).toFixed(1)} %)`);
  }
  for (const [name, w, h] of [['home_world_bg', 1280, 800], ['doudou_guide', 384, 384]]) {
    const svg = readFileSync(join(root, 'tools', 'art', `${name}.svg`), 'utf8');
    render(svg, w, h, join(assets, 'ui_images', 'v1', `${name}.webp`), tmp);
    console.log(`ui_images/v1/${name}.webp`);
  }
  writeFileSync(join(contentDir, 'books.json'),
    JSON.stringify({ booksVersion: source.booksVersion, books: catalogue }, null, 1) + '\n');
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
