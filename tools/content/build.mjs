// Builds server/content/curriculum.json: 1500 characters in 5 volumes x 10 units x 10 lessons x 3,
// with pinyin, words, a memory hint, an example sentence, theme, strokes, radical and the texts
// the voice engine reads. Run: npm ci && node build.mjs
import { createRequire } from 'node:module';
import { writeFileSync, mkdirSync } from 'node:fs';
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

const CURRICULUM_VERSION = 'cur-1';
const CONTENT_VERSION = 'content-1';
const TOTAL = 1500;

// The opening units: simple pictographic and counting characters, in teaching order.
// Lesson (1,1,1) is 日 月 山.
const OPENING = [
  '日月山', '一二三', '十人大', '小口水', '火木土', '田牛羊', '鱼鸟花', '草林石', '米禾虫', '上中下',
  '手目耳', '天云雨', '子女儿', '门马竹', '头牙足', '左右开', '心见白', '东西南', '北风车', '生长出',
  '入多少', '来去走', '四五六', '七八九', '方刀力', '叶果瓜', '石头云', '太阳光', '早晚夜', '爸妈家',
];

// What the old forms of well-known pictographs show.
const PICTURES = {
  '日': '圆圆的太阳', '月': '弯弯的月亮', '山': '连在一起的山峰', '人': '侧身站着的人', '口': '张开的嘴巴', '水': '流动的水',
  '火': '跳动的火苗', '木': '一棵有根有枝的树', '田': '分成一块块的田地', '牛': '长着弯角的牛头', '羊': '长着弯角的羊头',
  '鱼': '一条有鳞有尾的鱼', '鸟': '一只站着的鸟', '禾': '垂着穗的禾苗', '虫': '一条小虫', '米': '散开的米粒', '目': '一只眼睛',
  '耳': '一只耳朵', '手': '张开五指的手', '子': '张开双臂的小孩', '女': '跪坐着的女子', '门': '两扇门', '马': '一匹有鬃毛的马',
  '竹': '两枝竹叶', '雨': '从天上落下的雨点', '云': '天上翻卷的云朵', '石': '山崖下的石块', '车': '一辆有轮子的车',
  '刀': '一把刀', '瓜': '藤上挂着的瓜', '大': '张开手脚站着的人', '小': '细小的沙粒', '土': '地上的土堆', '足': '小腿和脚',
  '头': '', '牙': '上下交错的牙齿', '心': '一颗心', '见': '睁大眼睛看东西的人', '果': '树上结的果子', '草': '',
};
for (const k of Object.keys(PICTURES)) if (!PICTURES[k]) delete PICTURES[k];

// Words for the opening characters, chosen for young children.
const OPENING_WORDS = {
  '日': ['日出', '生日'], '月': ['月亮', '月饼'], '山': ['高山', '山羊'], '一': ['一个', '一起'], '二': ['二十', '第二'],
  '三': ['三个', '三角'], '十': ['十个', '十分'], '人': ['大人', '人们'], '大': ['大小', '大家'], '小': ['小鸟', '小朋友'],
  '口': ['口水', '门口'], '水': ['喝水', '水果'], '火': ['火车', '大火'], '木': ['木头', '树木'], '土': ['土地', '泥土'],
  '田': ['田地', '种田'], '牛': ['牛奶', '小牛'], '羊': ['小羊', '山羊'], '鱼': ['金鱼', '小鱼'], '鸟': ['小鸟', '鸟窝'],
  '花': ['花朵', '红花'], '草': ['小草', '草地'], '林': ['树林', '森林'], '石': ['石头', '石子'], '米': ['大米', '米饭'],
  '禾': ['禾苗', '禾田'], '虫': ['虫子', '小虫'], '上': ['上面', '上学'], '中': ['中间', '中午'], '下': ['下面', '下雨'],
  '手': ['小手', '手指'], '目': ['目光', '耳目'], '耳': ['耳朵', '木耳'], '天': ['天空', '今天'], '云': ['白云', '云朵'],
  '雨': ['下雨', '雨伞'], '子': ['儿子', '桌子'], '女': ['女儿', '女孩'], '儿': ['儿子', '女儿'], '门': ['大门', '开门'],
  '马': ['小马', '马车'], '竹': ['竹子', '竹林'], '头': ['头发', '石头'], '牙': ['牙齿', '刷牙'], '足': ['足球', '手足'],
};

// Particles whose neutral-tone reading is the one to teach.
const NEUTRAL = '了的们么着呢吗吧啊嘛呀';

// Characters a first reader for young children should not teach.
const EXCLUDED = new Set([...'妓淫嫖娼奸屌尸骂蠢屎尿裸婊赌毒枪杀死鬼奶妈操艹卵屁吊贱嫉妒']);
// Words that are not for young children, or are ambiguous out of context.
const WORD_BLOCK = /[死杀毒枪尸血鬼赌妓淫奸屎尿屁醉烟酒婚恋色性孕裸骂蠢笨丑贱罪刑狱囚炸弹枪谋骗偷抢]/;

// Plain names of common radicals, used as the theme label (the radical's family).
const RADICAL_NAMES = {
  '氵': '三点水', '亻': '单人旁', '扌': '提手旁', '口': '口字旁', '木': '木字旁', '艹': '草字头', '讠': '言字旁',
  '辶': '走之旁', '日': '日字旁', '女': '女字旁', '纟': '绞丝旁', '土': '提土旁', '钅': '金字旁', '忄': '竖心旁',
  '宀': '宝盖头', '月': '月字旁', '火': '火字旁', '灬': '四点底', '心': '心字底', '阝': '耳刀旁', '犭': '反犬旁',
  '饣': '食字旁', '衤': '衣字旁', '礻': '示字旁', '王': '王字旁', '目': '目字旁', '石': '石字旁', '禾': '禾木旁',
  '竹': '竹字头', '⺮': '竹字头', '米': '米字旁', '虫': '虫字旁', '足': '足字旁', '⻊': '足字旁', '马': '马字旁',
  '鸟': '鸟字旁', '鱼': '鱼字旁', '贝': '贝字旁', '车': '车字旁', '门': '门字框', '广': '广字旁', '疒': '病字旁',
  '穴': '穴宝盖', '雨': '雨字头', '山': '山字旁', '彳': '双人旁', '冫': '两点水', '刂': '立刀旁', '力': '力字旁',
  '又': '又字旁', '攵': '反文旁', '欠': '欠字旁', '页': '页字旁', '走': '走字旁', '车': '车字旁', '巾': '巾字旁',
  '囗': '国字框', '尸': '尸字头', '厂': '厂字旁', '田': '田字旁', '皿': '皿字底', '衣': '衣字底', '见': '见字旁',
  '子': '子字旁', '白': '白字旁', '大': '大字头', '小': '小字头', '人': '人字头', '八': '八字头', '十': '十字旁',
  '寸': '寸字旁', '工': '工字旁', '口口': '口字旁', '方': '方字旁', '火火': '火字旁', '水': '水字旁', '手': '手字底',
  '羊': '羊字旁', '牛': '牛字旁', '耳': '耳字旁', '舌': '舌字旁', '言': '言字旁', '金': '金字旁', '食': '食字旁',
};

// ------------------------------------------------------------------ data access

const entriesOf = (ch) => lexicon.getEntries(ch) || [];
const stats = (ch) => entriesOf(ch).map((e) => e.statistics).find(Boolean);
const rankOf = (ch) => {
  const s = stats(ch);
  if (!s || !s.bookCharRank || !s.movieCharRank) return Infinity;
  return (s.bookCharRank + s.movieCharRank) / 2;
};

// Word frequency from the lexicon's book corpus.
const wordCount = (w) => {
  let best = 0;
  for (const e of entriesOf(w)) if (e.statistics && e.statistics.bookWordCount) best = Math.max(best, e.statistics.bookWordCount);
  return best;
};

const numbered = (text) => pinyin(text, { toneType: 'num', type: 'all' });
const readingIn = (word, index) => pinyin(word, { type: 'array', toneSandhi: false })[index];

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
const CN_DIGITS = '零一二三四五六七八九';
function chineseNumber(n) {
  if (n < 10) return CN_DIGITS[n];
  if (n < 20) return '十' + (n % 10 ? CN_DIGITS[n % 10] : '');
  return CN_DIGITS[Math.floor(n / 10)] + '十' + (n % 10 ? CN_DIGITS[n % 10] : '');
}

// Common characters by frequency, simplified forms only.
const common = [];
for (const e of lexicon.allEntries) {
  if ([...e.simp].length === 1 && e.simp === e.trad ? true : [...e.simp].length === 1) {
    const ch = e.simp;
    if (/^[\u4e00-\u9fff]$/.test(ch)) common.push(ch);
  }
}
const uniqueCommon = [...new Set(common)].filter((c) => rankOf(c) < Infinity).sort((a, b) => rankOf(a) - rankOf(b));
const commonRank = new Map(uniqueCommon.map((c, i) => [c, i]));
const isCommon = (c, limit = 3500) => (commonRank.get(c) ?? Infinity) < limit;

// Index of two- and three-character words by character, from the dictionary.
const wordsByChar = new Map();
for (const e of lexicon.allEntries) {
  const w = e.simp;
  const chars = [...w];
  if (chars.length < 2 || chars.length > 3 || !chars.every((c) => /[\u4e00-\u9fff]/.test(c))) continue;
  for (const c of new Set(chars)) {
    if (!wordsByChar.has(c)) wordsByChar.set(c, new Set());
    wordsByChar.get(c).add(w);
  }
}

// The usable words of a character for a reading, most frequent first.
// Common words: not only a proper name, not marked old, literary, dialect or rude, not a stop word.
const WORD_STOP = new Set(['去你的', '他妈的', '你妈', '滚蛋', '混蛋', '王八蛋', '笨蛋', '傻瓜', '蠢货', '见鬼', '阿谁']);
const MARKED = /\b(old|archaic|literary|dialect|vulgar|offensive|slang|derog|pejorative|euphemism|classical|obsolete|Taiwan|Cantonese)\b|^variant of|^see /i;
function plainWord(w) {
  if (WORD_STOP.has(w)) return false;
  return entriesOf(w).some((e) => e.simp === w && e.pinyin && e.pinyin[0] === e.pinyin[0].toLowerCase() &&
    e.definitions.length > 0 && !e.definitions.every((d) => MARKED.test(d)));
}

function candidateWords(ch) {
  const all = [...(wordsByChar.get(ch) || [])].filter((w) => !WORD_BLOCK.test(w) && plainWord(w));
  let words = all.filter((w) => [...w].every((c) => isCommon(c, 3000)) && wordCount(w) > 0);
  if (words.length < 2) words = all.filter((w) => [...w].every((c) => c === ch || isCommon(c, 3000)));  // rarer characters
  return words.map((w) => ({ w, n: wordCount(w), len: [...w].length })).sort((a, b) => (a.len - b.len) || (b.n - a.n));
}

// Reading of a character: the one that most of its frequent words use.
function chooseReading(ch, words) {
  const votes = new Map();
  for (const { w, n } of words.slice(0, 12)) {
    const r = readingIn(w, [...w].indexOf(ch));
    votes.set(r, (votes.get(r) || 0) + n);
  }
  const own = pinyin(ch, { toneSandhi: false });
  if (votes.size === 0) return own;
  return [...votes.entries()].sort((a, b) => b[1] - a[1])[0][0];
}

function wordsFor(ch, reading, words) {
  const picked = [];
  for (const { w } of words) {
    if (picked.length >= 3) break;
    if (readingIn(w, [...w].indexOf(ch)) !== reading) continue;
    if ([...w].length === 2 || picked.length >= 2) picked.push(w);
  }
  for (const { w } of words) {  // allow three-character words when two-character ones run short
    if (picked.length >= 2) break;
    if (!picked.includes(w) && readingIn(w, [...w].indexOf(ch)) === reading) picked.push(w);
  }
  return picked;
}

function radicalOf(ch) {
  const r = cnchar.radical(ch);
  const info = Array.isArray(r) ? r[0] : r;
  return { radical: info && info.radical ? info.radical : ch, struct: info && info.struct ? info.struct : '' };
}

function themeOf(ch, radical, struct) {
  if (radical === ch || struct === '独体结构') return '独体字';
  return RADICAL_NAMES[radical] || `${radical}部`;
}

function etymologyOf(ch) {
  for (const e of entriesOf(ch)) if (e.simp === ch && e.simpEtymology) return e.simpEtymology;
  return null;
}

// A short memory hint built from the character's composition; only facts from the data.
function hintFor(ch, radical, struct, strokes, firstWord) {
  const et = etymologyOf(ch);
  const comps = (et && et.components) || [];
  // Radical variants shown in their usual form; a part outside the common character block (which
  // fonts and the voice may lack) makes the hint fall back to the structure.
  const FORMS = { '⻏': '阝', '⺮': '竹', '𤣩': '王', '⺼': '月', '⺌': '小', '⺈': '刀', '⺆': '冂', '⻊': '足', '⺧': '牛', '⺶': '羊', '⺗': '心' };
  const parts = comps.map((c) => ({ ...c, char: FORMS[c.char] || c.char }));
  const usable = parts.every((c) => /^[\u4e00-\u9fff]$/u.test(c.char));
  const meaning = usable ? parts.filter((c) => c.type === 'meaning').map((c) => c.char) : [];
  const sound = usable ? parts.filter((c) => c.type === 'sound').map((c) => c.char) : [];
  const notes = (et && et.notes) || '';
  let hint;
  if (meaning.length && sound.length) {
    hint = `「${ch}」是形声字：「${meaning.join('」「')}」表示意思，「${sound[0]}」表示读音。`;
  } else if (meaning.length >= 2) {
    hint = `「${ch}」是会意字：「${meaning.join('」和「')}」合在一起表示它的意思。`;
  } else if (PICTURES[ch]) {
    hint = `「${ch}」是象形字，古时候的字形就像${PICTURES[ch]}。`;
  } else if (usable && /^Pictograph/i.test(notes) && comps.length === 0) {
    hint = `「${ch}」是象形字，古时候的字形就像一幅小图画。`;
  } else if (struct && struct !== '独体结构') {
    hint = `「${ch}」是${struct}的字，部首是「${radical}」。`;
  } else {
    hint = `「${ch}」是独体字，不能再分成两部分。`;
  }
  return `${hint}它一共${chineseNumber(strokes)}画，记住「${firstWord}」的「${ch}」。`;
}

const SENTENCES = [
  (ch, [a, b]) => `我会读「${a}」，也会读「${b}」。`,
  (ch, [a, b]) => `「${a}」和「${b}」里都有「${ch}」字。`,
  (ch, [a]) => `小朋友，我们一起读「${a}」吧！`,
  (ch, [a, b]) => `老师教我读「${a}」和「${b}」。`,
];

// Numbered pinyin for the voice engine; the quoted character keeps its curriculum reading.
function speech(text, ch, reading) {
  const items = numbered(text);
  const readingNum = toNumbered(reading);
  const parts = [];
  for (let i = 0; i < items.length; i++) {
    const it = items[i];
    if (!it.isZh) {
      if (/[，。！？、：；,.!?:;]/.test(it.origin)) parts.push(',');
      continue;
    }
    let p = it.pinyin;
    if (it.origin === ch && items[i - 1] && items[i - 1].origin === '「' && items[i + 1] && items[i + 1].origin === '」') p = readingNum;
    parts.push(p.replace(/0$/, '5'));
  }
  return parts.join(' ').replace(/ ,/g, ',').replace(/,+/g, ',').replace(/^,|,$/g, '').trim();
}

function speechOfWord(w, ch, reading) {
  const items = numbered(w);
  const r = toNumbered(reading);
  return items.map((it) => (it.origin === ch ? r : it.pinyin).replace(/0$/, '5')).join(' ');
}

// ------------------------------------------------------------------ selection and order

const records = new Map();
function build(ch) {
  if (records.has(ch)) return records.get(ch);
  const cands = candidateWords(ch);
  const reading = OPENING_WORDS[ch] ? readingIn(OPENING_WORDS[ch][0], [...OPENING_WORDS[ch][0]].indexOf(ch)) : chooseReading(ch, cands);
  const words = OPENING_WORDS[ch] || wordsFor(ch, reading, cands);
  if (words.length < 2 || !reading) return null;
  // A neutral-tone reading (桌子, 认识) is taught with the character's own tone when it has one.
  const own = pinyin(ch, { toneSandhi: false });
  const shown = toNumbered(reading).endsWith('5') && !toNumbered(own).endsWith('5') && !NEUTRAL.includes(ch) ? own : reading;
  const strokes = cnchar.stroke(ch);
  if (!Number.isInteger(strokes) || strokes < 1) return null;
  const { radical, struct } = radicalOf(ch);
  const rec = { ch, reading: shown, words, strokes, radical, struct, theme: themeOf(ch, radical, struct) };
  records.set(ch, rec);
  return rec;
}

const order = [];
const seen = new Set();
for (const group of OPENING)
  for (const ch of group) {
    if (seen.has(ch)) continue;
    if (!build(ch)) throw new Error(`opening character ${ch} lacks data`);
    seen.add(ch);
    order.push(ch);
  }
// 石, 头 and 云 repeat in the opening list; the frequency order fills the gaps.
for (const ch of uniqueCommon) {
  if (order.length >= TOTAL) break;
  if (seen.has(ch) || EXCLUDED.has(ch)) continue;
  if (!build(ch)) continue;
  seen.add(ch);
  order.push(ch);
}
if (order.length !== TOTAL) throw new Error(`only ${order.length} characters`);

// Every character needs a second word among the other two of its lesson: the first word of the
// others that differs from its own first word and does not contain it. Swap neighbours until true.
const secondWordOk = (ids) =>
  ids.every((ch, i) => ids.some((o, j) => j !== i && records.get(o).words.some((w) => w !== records.get(ch).words[0] && !w.includes(ch))));
for (let l = OPENING.length; l < TOTAL / 3; l++) {
  let tries = 0;
  while (!secondWordOk(order.slice(l * 3, l * 3 + 3)) && tries++ < 20) {
    const k = l * 3 + (tries % 3);
    const swap = Math.min(TOTAL - 1, l * 3 + 3 + tries);
    [order[k], order[swap]] = [order[swap], order[k]];
  }
}

// ------------------------------------------------------------------ output

const characters = [];
const lessons = [];
for (let i = 0; i < TOTAL; i++) {
  const ch = order[i];
  const r = records.get(ch);
  const lessonIndex = Math.floor(i / 3);
  const volume = Math.floor(lessonIndex / 100) + 1;
  const unit = Math.floor((lessonIndex % 100) / 10) + 1;
  const lesson = (lessonIndex % 10) + 1;
  if (i % 3 === 0) lessons.push({ volume, unit, lesson, title: order.slice(i, i + 3).join(' · ') });
  const ziLi = hintFor(ch, r.radical, r.struct, r.strokes, r.words[0]);
  const sentence = SENTENCES[i % SENTENCES.length](ch, r.words);
  characters.push({
    id: i + 1,
    curriculumOrder: i + 1,
    volume, unit, lesson,
    char: ch,
    pinyin: r.reading,
    theme: r.theme,
    strokes: r.strokes,
    radical: r.radical,
    ziLi,
    words: r.words,
    sentence,
    speech: {
      char: toNumbered(r.reading),
      ziLi: speech(ziLi, ch, r.reading),
      sentence: speech(sentence, ch, r.reading),
      words: r.words.map((w) => speechOfWord(w, ch, r.reading)),
    },
  });
}

mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify({ curriculumVersion: CURRICULUM_VERSION, contentVersion: CONTENT_VERSION, lessons, characters }, null, 1) + '\n');
process.stdout.write(`wrote ${characters.length} characters in ${lessons.length} lessons to ${out}\n`);
