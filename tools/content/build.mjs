// Builds server/content/curriculum.json: 1500 characters in 5 volumes x 10 units x 10 lessons x 3,
// with pinyin, words, a memory hint, an example sentence, theme, strokes, radical and the texts
// the voice engine reads. Run: npm ci && node build.mjs
// Every volume is written and reviewed by hand (reviewed/order-volN.txt and reviewed/volN.tsv); a
// character without its reviewed row stops the build. Every text passes the safety gate
// (unsuitable.txt, allowed-chars.txt) or the build fails.
import { createRequire } from 'node:module';
import { writeFileSync, mkdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, '..', '..', 'server', 'content', 'curriculum.json');

const log = console.log;
console.log = () => {};  // chinese-lexicon prints progress while loading
const lexicon = require('chinese-lexicon');
console.log = log;
const { pinyin } = require('pinyin-pro');
const cnchar = require('cnchar');
cnchar.use(require('cnchar-radical'));

const CURRICULUM_VERSION = 'cur-7';
const CONTENT_VERSION = 'content-7';
const TOTAL = 1500;

// Particles whose neutral-tone reading is the one to teach.
const NEUTRAL = '了的们么着呢吗吧啊嘛呀';

// ------------------------------------------------------------------ the safety gate

const listOf = (file) => readFileSync(join(here, file), 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
const UNSUITABLE = listOf('unsuitable.txt');
const ALLOWED = new Set(listOf('allowed-chars.txt').flatMap((l) => [...l]));
const PUNCTUATION = new Set([...'「」：，。！？']);
// The first unsuitable entry inside a text, or a character outside the allowed set; null when clean.
function gateHit(text) {
  for (const bad of UNSUITABLE) if (text.includes(bad)) return `unsuitable 「${bad}」`;
  for (const c of text) if (!ALLOWED.has(c) && !PUNCTUATION.has(c)) return `character 「${c}」 outside the allowed set`;
  return null;
}

// ------------------------------------------------------------------ data access

const entriesOf = (ch) => lexicon.getEntries(ch) || [];

// 'rì' -> 'ri4'; a syllable without a mark is the neutral tone 5.
const MARKS = { 'ā': 'a1', 'á': 'a2', 'ǎ': 'a3', 'à': 'a4', 'ē': 'e1', 'é': 'e2', 'ě': 'e3', 'è': 'e4', 'ī': 'i1', 'í': 'i2', 'ǐ': 'i3', 'ì': 'i4',
  'ō': 'o1', 'ó': 'o2', 'ǒ': 'o3', 'ò': 'o4', 'ū': 'u1', 'ú': 'u2', 'ǔ': 'u3', 'ù': 'u4', 'ǖ': 'v1', 'ǘ': 'v2', 'ǚ': 'v3', 'ǜ': 'v4', 'ü': 'v' };
function toNumbered(syllable) {
  let tone = '5';
  let plain = '';
  for (const c of syllable) {
    const m = MARKS[c];
    if (m && m.length === 2) { plain += m[0]; tone = m[1]; } else plain += m || c;
  }
  return plain + tone;
}

const radicalOf = (ch) => {
  const r = cnchar.radical(ch);
  const info = Array.isArray(r) ? r[0] : r;
  return info && info.radical ? info.radical : ch;
};

// ------------------------------------------------------------------ readings and voice texts

// Numbered syllables ('ri4', 'ma5') of a tone-marked reading such as 'rì chū' or 'mā ma'.
const syllablesOf = (marked) => marked.trim().split(/\s+/).map(toNumbered);
const NUMBER_CHARS = new Set([...'零一二三四五六七八九十百千万两几第']);
const DIGITS = new Set([...'零一二三四五六七八九十']);
// The tone changes of 一 and 不, over one run of characters with their citation readings:
// 不 before a fourth tone is bù → bú; 一 before a fourth (or a neutral) tone is yí, before the
// others yì (一百 yì bǎi, 一万 yí wàn), and keeps yī at the end of a phrase, when counting (一二三) and
// after a number (十一, 第一), in ordinals (一年级), before 月 号 楼 and in dates (六月一日);
// between a doubled verb (看一看) it is light.
function sandhi(chars, syllables) {
  const out = [...syllables];
  for (let i = 0; i < chars.length; i++) {
    const next = chars[i + 1], nextSyl = syllables[i + 1];
    const nextTone = nextSyl ? nextSyl.slice(-1) : '';
    if (chars[i] === '不' && out[i] === 'bu4' && nextTone === '4') out[i] = 'bu2';
    if (chars[i] === '一' && out[i] === 'yi1' && next) {
      const prev = chars[i - 1];
      // 一年级 is the first grade (an ordinal, yī), 一年 a year (yì).
      if (DIGITS.has(next) || (prev && NUMBER_CHARS.has(prev)) || '月号楼'.includes(next) || prev === '月' || (next === '年' && chars[i + 2] === '级')) continue;
      // 看一看 is light; 一层一层 (一 X 一 X) is not a doubled verb.
      if (prev && prev === next && i >= 1 && chars[i - 2] !== '一') { out[i] = 'yi5'; continue; }
      out[i] = nextTone === '4' || nextTone === '5' ? 'yi2' : 'yi4';
    }
  }
  return out;
}

// Readings of phrases the pinyin dictionary gets wrong in the reviewed texts (reviewed/phrase-readings.tsv:
// phrase, tab, numbered pinyin). The phrase wins over the dictionary wherever it stands.
const PHRASE_READINGS = new Map(listOf('reviewed/phrase-readings.tsv').map((l) => {
  const [phrase, reading] = l.split('\t');
  const syllables = reading.trim().split(' ');
  if ([...phrase].length !== syllables.length) throw new Error(`reviewed/phrase-readings.tsv: ${phrase} has ${syllables.length} syllables`);
  return [phrase, syllables];
}));

// The reviewed readings of every character's words (filled from the reviewed rows below), used wherever
// such a word stands, so that a word is voiced one way across the curriculum.
const WORD_READINGS = new Map();

// Voice text of a text: citation readings from pinyin-pro, the reviewed readings where a word of the
// curriculum or a reviewed phrase (or the quoted taught character) stands, then the tone changes of 一 and 不
// inside each phrase.
function speakText(text, ch, reading) {
  const chars = [...text];
  const items = pinyin(text, { type: 'all', toneType: 'num', toneSandhi: false });
  const readings = items.map((it) => (it.isZh ? it.pinyin.replace(/0$/, '5').replace(/ü/g, 'v') : null));
  if (readings.length !== chars.length) throw new Error(`cannot align the voice text of ${text}`);
  // Longest words first, so a word inside a longer one does not win.
  const all = new Map([...PHRASE_READINGS, ...WORD_READINGS]);
  const words = [...all.keys()].sort((a, b) => [...b].length - [...a].length);
  const fixed = new Array(chars.length).fill(false);
  for (const w of words) {
    const wc = [...w];
    for (let i = 0; i + wc.length <= chars.length; i++) {
      if (wc.some((c, k) => chars[i + k] !== c || fixed[i + k])) continue;
      all.get(w).forEach((r, k) => { readings[i + k] = r; fixed[i + k] = true; });
    }
  }
  for (let i = 0; i < chars.length; i++) {
    if (chars[i] === ch && chars[i - 1] === '「' && chars[i + 1] === '」') readings[i] = toNumbered(reading);
    // 地 after a doubled syllable (暖暖地, 轻轻地) is the particle.
    if (chars[i] === '地' && !fixed[i] && i >= 2 && chars[i - 1] === chars[i - 2] && readings[i - 1]) readings[i] = 'de5';
  }
  // Phrases: runs of Chinese characters between punctuation or quotes. A phrase ends in a pause: ", " after
  // a clause, "。 " after a sentence (espeak-ng takes a "." before a lower-case syllable for an abbreviation
  // and carries the third-tone change over it), nothing after the last.
  const parts = [];
  let run = [], runChars = [];
  const flush = (mark) => {
    if (run.length) parts.push({ text: sandhi(runChars, run).join(' '), mark });
    else if (mark && parts.length && parts[parts.length - 1].mark !== '。') parts[parts.length - 1].mark = mark;
    run = []; runChars = [];
  };
  for (let i = 0; i < chars.length; i++) {
    if (readings[i]) { run.push(readings[i]); runChars.push(chars[i]); continue; }
    flush(/[。！？.!?]/.test(chars[i]) ? '。' : /[，、：；,:;]/.test(chars[i]) ? ',' : '');
  }
  flush('');
  let out = '';
  parts.forEach((p, k) => { out += p.text + (k < parts.length - 1 ? (p.mark ? `${p.mark} ` : ' ') : ''); });
  return out.trim();
}
const speakWord = (word, syllables) => sandhi([...word], syllables).join(' ');

// ------------------------------------------------------------------ the dictionary check of readings

const plainSyllables = (cedictPinyin) => cedictPinyin.replace(/'/g, ' ').split(/[\s\u200b]+/).filter(Boolean).map((s) => toNumbered(s.toLowerCase()));
const sameSyllable = (a, b) => a.slice(0, -1) === b.slice(0, -1) && (a.slice(-1) === b.slice(-1) || a.endsWith('5') || b.endsWith('5'));
const charReadings = (c) => entriesOf(c).filter((e) => e.simp === c && e.pinyin && e.pinyin === e.pinyin.toLowerCase()).map((e) => plainSyllables(e.pinyin)[0]);
// Null when the word's reading is one the dictionary gives; otherwise what is wrong. A word the
// dictionary lacks is checked character by character.
function readingProblem(word, syllables) {
  const chars = [...word];
  if (syllables.length !== chars.length) return `${word}: ${syllables.length} syllables for ${chars.length} characters`;
  const entries = entriesOf(word).filter((e) => e.simp === word && e.pinyin && e.pinyin === e.pinyin.toLowerCase());
  if (entries.length) {
    if (entries.some((e) => { const p = plainSyllables(e.pinyin); return p.length === syllables.length && p.every((s, k) => sameSyllable(s, syllables[k])); })) return null;
    return `${word} ${syllables.join(' ')}: the dictionary reads ${entries.map((e) => e.pinyin.replace(/\u200b/g, ' ')).join(' / ')}`;
  }
  for (let k = 0; k < chars.length; k++)
    if (!charReadings(chars[k]).some((r) => sameSyllable(r, syllables[k]))) return `${word}: ${chars[k]} is never read ${syllables[k]}`;
  return null;
}

// ------------------------------------------------------------------ reviewed volumes

// Theme labels of reviewed characters: the houses of the sort game, one per part of a child's world.
const THEMES = ['数字', '大自然', '天气', '身体', '家人', '人物', '动物', '植物', '吃的', '穿的', '用的', '地方', '颜色', '方向', '时间',
  '动作', '心情', '样子', '小帮手'];
const MAX_SENTENCE = 15;

// reviewed/volN.tsv: one character a row in teaching order, six columns separated by tabs:
// character, reading, theme, words ("日出 rì chū / 生日 shēng rì"), sentence, memory hint.
function readReviewed(v) {
  const file = join(here, 'reviewed', `vol${v}.tsv`);
  if (!existsSync(file)) return [];
  const rows = [];
  const problems = [];
  readFileSync(file, 'utf8').split('\n').forEach((line, n) => {
    if (!line.trim() || line.startsWith('#')) return;
    const at = `reviewed/vol${v}.tsv:${n + 1}`;
    const cols = line.split('\t').map((c) => c.trim());
    if (cols.length !== 6) { problems.push(`${at}: ${cols.length} columns, expected 6`); return; }
    const [ch, reading, theme, wordText, sentence, hint] = cols;
    const words = wordText.split('/').map((w) => w.trim()).filter(Boolean).map((w) => {
      const [word, ...py] = w.split(/\s+/);
      return { word, syllables: syllablesOf(py.join(' ')) };
    });
    const own = toNumbered(reading);
    if ([...ch].length !== 1) problems.push(`${at}: ${ch} is not one character`);
    if (!charReadings(ch).some((r) => sameSyllable(r, own) && (r.endsWith('5') === own.endsWith('5') || NEUTRAL.includes(ch))))
      problems.push(`${at}: ${ch} is never read ${reading}`);
    if (!THEMES.includes(theme)) problems.push(`${at}: unknown theme ${theme}`);
    if (words.length < 2 || words.length > 3) problems.push(`${at}: ${words.length} words, expected 2 or 3`);
    for (const { word, syllables } of words) {
      const k = [...word].indexOf(ch);
      if (k < 0) problems.push(`${at}: ${word} lacks ${ch}`);
      const p = readingProblem(word, syllables);
      if (p) problems.push(`${at}: ${p}`);
      // The word uses the taught reading (a light tone counts).
      else if (k >= 0 && !sameSyllable(syllables[k], own)) problems.push(`${at}: ${word} reads ${ch} as ${syllables[k]}, not ${own}`);
    }
    const han = [...sentence].filter((c) => /[\u4e00-\u9fff]/.test(c));
    if (han.length > MAX_SENTENCE) problems.push(`${at}: the sentence has ${han.length} characters`);
    if (!words.some(({ word }) => sentence.includes(word))) problems.push(`${at}: the sentence uses none of the words`);
    if (!/[。！？]$/.test(sentence)) problems.push(`${at}: the sentence does not end a sentence`);
    if (!hint.includes(ch)) problems.push(`${at}: the hint does not name ${ch}`);
    if (/[一二两三四五六七八九十]+画/.test(hint) || /小图画|不能再分/.test(hint)) problems.push(`${at}: the hint counts strokes or is filler`);
    rows.push({ ch, reading, theme, words, sentence, hint, reviewed: true });
  });
  if (problems.length) throw new Error(`reviewed data:\n  ${problems.join('\n  ')}`);
  return rows;
}

// ------------------------------------------------------------------ selection and order

const records = new Map();
const order = [];
const reviewedVolumes = [];
// reviewed/order-volN.txt: the teaching order of a volume, one lesson of three characters a line;
// reviewed/volN.tsv: a row for each of its characters.
const VOLUMES = TOTAL / 300;
for (let v = 1; v <= VOLUMES; v++) {
  const file = `reviewed/order-vol${v}.txt`;
  if (!existsSync(join(here, file))) throw new Error(`${file} is missing`);
  const lessonsOfVolume = listOf(file);
  if (lessonsOfVolume.length !== 100 || lessonsOfVolume.some((l) => [...l].length !== 3)) throw new Error(`${file}: expected 100 lines of 3 characters`);
  const volume = lessonsOfVolume.flatMap((l) => [...l]);
  const rows = new Map(readReviewed(v).map((r) => [r.ch, r]));
  for (const ch of rows.keys()) if (!volume.includes(ch)) throw new Error(`reviewed/vol${v}.tsv: ${ch} is not in the volume's order`);
  for (const ch of volume) {
    if (records.has(ch)) throw new Error(`${ch} is ordered twice`);
    if (!rows.has(ch)) throw new Error(`${ch} of volume ${v} has no reviewed row in reviewed/vol${v}.tsv`);
    records.set(ch, rows.get(ch));
    order.push(ch);
  }
  reviewedVolumes.push(v);
}

// A word two rows read differently stops the build: one word, one reading.
const wordConflicts = [];
for (const ch of order)
  for (const { word, syllables } of records.get(ch).words) {
    const known = WORD_READINGS.get(word);
    if (known && known.join(' ') !== syllables.join(' ')) wordConflicts.push(`${word}: ${known.join(' ')} and ${syllables.join(' ')} (${ch})`);
    else WORD_READINGS.set(word, syllables);
  }
if (wordConflicts.length) throw new Error(`words read two ways:\n  ${wordConflicts.join('\n  ')}`);

// Every character needs a second word among the other two of its lesson: a word of the others that
// differs from its own first word and does not contain it.
const wordsOf = (ch) => records.get(ch).words.map((w) => w.word);
const secondWordOk = (ids) =>
  ids.every((ch, i) => ids.some((o, j) => j !== i && wordsOf(o).some((w) => w !== wordsOf(ch)[0] && !w.includes(ch))));
for (let l = 0; l < TOTAL / 3; l++) {
  const ids = order.slice(l * 3, l * 3 + 3);
  if (!secondWordOk(ids)) throw new Error(`lesson ${ids.join('')}: a character finds no second word`);
}

// ------------------------------------------------------------------ output

const characters = [];
const lessons = [];
const gateProblems = [];
for (let i = 0; i < TOTAL; i++) {
  const ch = order[i];
  const r = records.get(ch);
  const lessonIndex = Math.floor(i / 3);
  const volume = Math.floor(lessonIndex / 100) + 1;
  const unit = Math.floor((lessonIndex % 100) / 10) + 1;
  const lesson = (lessonIndex % 10) + 1;
  if (i % 3 === 0) lessons.push({ volume, unit, lesson, title: order.slice(i, i + 3).join(' · ') });
  const words = r.words.map((w) => w.word);
  const sentence = r.sentence;
  for (const [field, text] of [['char', ch], ['theme', r.theme], ['ziLi', r.hint], ['sentence', sentence], ...words.map((w) => ['word', w])]) {
    const hit = gateHit(text);
    if (hit) gateProblems.push(`${ch} ${field} ${text}: ${hit}`);
  }
  const radical = radicalOf(ch);
  const strokes = cnchar.stroke(ch);
  if (!Number.isInteger(strokes) || strokes < 1) throw new Error(`${ch} lacks a stroke count`);
  characters.push({
    id: i + 1,
    curriculumOrder: i + 1,
    volume, unit, lesson,
    char: ch,
    pinyin: r.reading,
    theme: r.theme,
    strokes,
    radical,
    ziLi: r.hint,
    words,
    sentence,
    reviewed: r.reviewed,
    speech: {
      char: toNumbered(r.reading),
      ziLi: speakText(r.hint, ch, r.reading),
      sentence: speakText(sentence, ch, r.reading),
      words: r.words.map((w) => speakWord(w.word, w.syllables)),
    },
  });
}
if (gateProblems.length) throw new Error(`the safety gate stops the build:\n  ${gateProblems.join('\n  ')}`);

// ------------------------------------------------------------------ the word dictionary of the speech check

// The CC-CEDICT entries of every word the curriculum and the books use (every run of two to eight
// characters that is an entry, and every single character), so that the content test checks the voice
// texts against the dictionary without Node.js: word, tab, its readings in numbered pinyin separated by " / "
// (erhua as r5).
const booksSource = JSON.parse(readFileSync(join(here, '..', 'books', 'books.json'), 'utf8'));
const texts = characters.flatMap((c) => [c.char, c.sentence, c.ziLi, ...c.words]);
for (const b of booksSource.books) {
  texts.push(b.intro.text);
  for (const p of b.pages) for (const s of p.sentences) texts.push(s.text);
}
const dictionary = new Map();
const cedictReadings = (word) => [...new Set(entriesOf(word)
  .filter((e) => e.simp === word && e.pinyin && e.pinyin === e.pinyin.toLowerCase())
  .map((e) => plainSyllables(e.pinyin).join(' '))
  .filter((r) => r.split(' ').length === [...word].length))];
for (const text of texts)
  for (const run of text.match(/[\u4e00-\u9fff]+/g) || []) {
    const cs = [...run];
    for (let i = 0; i < cs.length; i++)
      for (let n = 1; n <= 8 && i + n <= cs.length; n++) {
        const w = cs.slice(i, i + n).join('');
        if (dictionary.has(w)) continue;
        const readings = cedictReadings(w);
        if (readings.length || n === 1) dictionary.set(w, readings);
      }
  }
const dictionaryFile = join(here, 'dictionary.tsv');
writeFileSync(dictionaryFile, '# The CC-CEDICT entries (CC BY-SA 4.0, https://cc-cedict.org, by MDBG) of the words the curriculum and the\n' +
  '# books use, written by tools/content/build.mjs: word, tab, readings in numbered pinyin separated by " / ".\n' +
  [...dictionary].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([w, r]) => `${w}\t${r.join(' / ')}`).join('\n') + '\n');

mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify({ curriculumVersion: CURRICULUM_VERSION, contentVersion: CONTENT_VERSION, reviewedVolumes, lessons, characters }, null, 1) + '\n');
process.stdout.write(`wrote ${characters.length} characters in ${lessons.length} lessons to ${out}\n`);
