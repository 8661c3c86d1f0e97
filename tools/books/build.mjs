// Builds the picture books the reference server serves from the reviewed stories in books.json:
//   server/content/books.json                         the catalogue (texts, readings, asset addresses)
//   server/content/assets/covers/<id>.webp            one cover per book
//   server/content/assets/book_images/<id>/p<n>.webp  one picture per page
//   server/content/assets/ui_images/v1/*.webp         the pictures the home page and the game hub load
// Pictures are drawn in art.mjs (books) and tools/art/*.svg (UI) and rendered with rsvg-convert and cwebp.
// Voices are not made here: the server reads the reviewed readings aloud on first request.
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

function check(books) {
  const ids = new Set();
  let lastRequired = -1;
  for (const b of books) {
    if (!idPattern.test(b.id) || b.id.length > 40 || ids.has(b.id)) fail(`bad or repeated id ${b.id}`);
    ids.add(b.id);
    if (!['L1', 'L2', 'L3'].includes(b.level)) fail(`${b.id}: level ${b.level}`);
    if (b.requiredChars < lastRequired) fail(`${b.id}: requiredChars must not fall along the shelf`);
    lastRequired = b.requiredChars;
    if (b.pages.length < 6 || b.pages.length > 10) fail(`${b.id}: ${b.pages.length} pages`);
    if (!b.titleEn || !b.title) fail(`${b.id}: title`);
    checkSpeech(`${b.id} intro`, b.intro.text, b.intro.speech);
    b.pages.forEach((p, i) => {
      if (!/^#[0-9A-F]{6}$/.test(p.background)) fail(`${b.id} p${i + 1}: background`);
      if (p.sentences.length < 1 || p.sentences.length > 2) fail(`${b.id} p${i + 1}: one or two sentences`);
      for (const s of p.sentences) {
        checkSpeech(`${b.id} p${i + 1}`, s.text, s.speech);
        if (!s.textEn) fail(`${b.id} p${i + 1}: English line`);
        for (const h of s.highlight) if (!s.text.includes(h) || [...h].length !== 1) fail(`${b.id} p${i + 1}: highlight ${h}`);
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
}

check(source.books);
const tmp = mkdtempSync(join(tmpdir(), 'books-'));
try {
  rmSync(join(assets, 'covers'), { recursive: true, force: true });
  rmSync(join(assets, 'book_images'), { recursive: true, force: true });
  const catalogue = [];
  for (const b of source.books) {
    render(scene(b.cover), 720, 480, join(assets, 'covers', `${b.id}.webp`), tmp);
    const pages = b.pages.map((p, i) => {
      const n = i + 1;
      render(scene(p), 960, 640, join(assets, 'book_images', b.id, `p${n}.webp`), tmp);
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
    console.log(`${b.id}: cover and ${pages.length} pages`);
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
