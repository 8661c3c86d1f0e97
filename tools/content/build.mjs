// Builds server/content/curriculum.json: 1500 characters in 5 volumes x 10 units x 10 lessons x 3,
// with pinyin, words, a memory hint, an example sentence, theme, strokes, radical and the texts
// the voice engine reads. Run: npm ci && node build.mjs
// Reviewed volumes (reviewed/volN.tsv) give the order and every text of their characters; the rest is
// generated. Every text passes the safety gate (unsuitable.txt, allowed-chars.txt) or the build fails.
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

const CURRICULUM_VERSION = 'cur-5';
const CONTENT_VERSION = 'content-5';
const TOTAL = 1500;

// Particles whose neutral-tone reading is the one to teach.
const NEUTRAL = '了的们么着呢吗吧啊嘛呀';

// Characters the generated volumes do not teach: used mainly in names and transliterations, or
// taught by themselves as an unsuitable word (single characters of unsuitable.txt are dropped too).
const EXCLUDED = new Set([...'斯尔克萨莱洛德伊亚尼埃诺玛娜莎琳珊杰姆鲁詹艾奥弗彼坦维瑟韦索吉葛泰摩兹蒂鲍帕芬琼'
  + '妈操艹卵吊嫉妒'
  // left volume 4 as unfit for a young child (war, crime, the army, emperors, power, evil)
  + '战犯军帝权恶']);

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
const clean = (text) => gateHit(text) === null;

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
  '囗': '国字框', '厂': '厂字旁', '田': '田字旁', '皿': '皿字底', '衣': '衣字底', '见': '见字旁',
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
  const all = [...(wordsByChar.get(ch) || [])].filter((w) => clean(w) && plainWord(w));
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
  if (RADICAL_NAMES[radical]) return RADICAL_NAMES[radical];
  return clean(`${radical}字家族`) ? `${radical}字家族` : '合体字';
}

function etymologyOf(ch) {
  for (const e of entriesOf(ch)) if (e.simp === ch && e.simpEtymology) return e.simpEtymology;
  return null;
}

// A short memory hint built from the character's composition; only facts from the data. Used for the
// volumes not reviewed yet: no stroke count and no filler, a structure note when nothing better is known.
function hintFor(ch, radical, struct, firstWord) {
  const et = etymologyOf(ch);
  const comps = (et && et.components) || [];
  // Radical variants shown in their usual form; a part outside the allowed characters makes the hint
  // fall back to the structure.
  const FORMS = { '⻏': '阝', '⺮': '竹', '𤣩': '王', '⺼': '月', '⺌': '小', '⺈': '刀', '⺆': '冂', '⻊': '足', '⺧': '牛', '⺶': '羊', '⺗': '心' };
  const parts = comps.map((c) => ({ ...c, char: FORMS[c.char] || c.char }));
  const usable = parts.every((c) => /^[\u4e00-\u9fff]$/u.test(c.char) && clean(c.char));
  const meaning = usable ? parts.filter((c) => c.type === 'meaning').map((c) => c.char) : [];
  const sound = usable ? parts.filter((c) => c.type === 'sound').map((c) => c.char) : [];
  let hint;
  if (meaning.length && sound.length) {
    hint = `「${ch}」的「${meaning.join('」「')}」表示意思，「${sound[0]}」表示读音。`;
  } else if (meaning.length >= 2) {
    hint = `「${ch}」由「${meaning.join('」和「')}」合在一起表示意思。`;
  } else if (struct && struct !== '独体结构') {
    hint = clean(radical) ? `「${ch}」是${struct}的字，部首是「${radical}」。` : `「${ch}」是${struct}的字。`;
  } else {
    hint = `「${ch}」是独体字。`;
  }
  return `${hint}记住「${firstWord}」的「${ch}」。`;
}

const SENTENCES = [
  (ch, [a, b]) => `我会读「${a}」，也会读「${b}」。`,
  (ch, [a, b]) => `「${a}」和「${b}」里都有「${ch}」字。`,
  (ch, [a]) => `小朋友，我们一起读「${a}」吧！`,
  (ch, [a, b]) => `老师教我读「${a}」和「${b}」。`,
];

// ------------------------------------------------------------------ readings and voice texts

// Numbered syllables ('ri4', 'ma5') of a tone-marked reading such as 'rì chū' or 'mā ma'.
const syllablesOf = (marked) => marked.trim().split(/\s+/).map(toNumbered);
const NUMBER_CHARS = new Set([...'零一二三四五六七八九十百千万两几第']);
// The tone changes of 一 and 不, over one run of characters with their citation readings:
// 不 before a fourth tone is bù → bú; 一 before a fourth (or a neutral) tone is yí, before the
// others yì, and keeps yī at the end of a phrase, in numbers and ordinals, before 月 号 楼 and in
// dates (六月一日);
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
      if (NUMBER_CHARS.has(next) || (prev && NUMBER_CHARS.has(prev)) || '月号楼'.includes(next) || prev === '月' || (next === '年' && chars[i + 2] === '级')) continue;
      // 看一看 is light; 一层一层 (一 X 一 X) is not a doubled verb.
      if (prev && prev === next && i >= 1 && chars[i - 2] !== '一') { out[i] = 'yi5'; continue; }
      out[i] = nextTone === '4' || nextTone === '5' ? 'yi2' : 'yi4';
    }
  }
  return out;
}

// Readings of phrases the pinyin dictionary gets wrong in the reviewed texts (长 as "grow", 得 and 地
// as particles, 种 as "plant", 着 after a verb). Reviewed like the texts: add a phrase when a voice text
// reads a character wrongly; the phrase wins over the dictionary wherever it stands.
const PHRASE_READINGS = new Map(Object.entries({
  长出: 'zhang3 chu1', 长在: 'zhang3 zai4', 长着: 'zhang3 zhe5', 长得: 'zhang3 de5', 长高: 'zhang3 gao1', 长大: 'zhang3 da4',
  往上长: 'wang3 shang4 zhang3', 得像: 'de5 xiang4', 站得: 'zhan4 de5', 玩得: 'wan2 de5', 种出: 'zhong4 chu1',
  地做: 'de5 zuo4', 举着: 'ju3 zhe5',
  爬得: 'pa2 de5', 围着: 'wei2 zhe5', 外婆家: 'wai4 po2 jia1',
  长满: 'zhang3 man3', 切开: 'qie1 kai1', 肚子: 'du4 zi5', 坛子: 'tan2 zi5', 梯子: 'ti1 zi5', 橘子: 'ju2 zi5',
  数数: 'shu3 shu4', 数到: 'shu3 dao4', 种了: 'zhong4 le5', 带子: 'dai4 zi5', 金子: 'jin1 zi5',
  跑得: 'pao3 de5', 画得: 'hua4 de5', 写得: 'xie3 de5',
  箱子: 'xiang1 zi5', 饺子: 'jiao3 zi5', 鞋子: 'xie2 zi5', 果子: 'guo3 zi5', 稻子: 'dao4 zi5', 谷子: 'gu3 zi5', 下子: 'xia4 zi5',
  桃子: 'tao2 zi5', 勺子: 'shao2 zi5', 橙子: 'cheng2 zi5', 屋子: 'wu1 zi5', 帘子: 'lian2 zi5', 链子: 'lian4 zi5',
  用刀把: 'yong4 dao1 ba3', 走得: 'zou3 de5', 地翻: 'de5 fan1',
  跳得: 'tiao4 de5', 指甲长: 'zhi3 jia5 zhang3', 葡萄: 'pu2 tao5', 下巴: 'xia4 ba5',
  闷闷的: 'men4 men4 de5', 夹着: 'jia1 zhe5',
  种花: 'zhong4 hua1', 拉得: 'la1 de5', 铺新: 'pu1 xin1', 宝盖头: 'bao3 gai4 tou2', 东西: 'dong1 xi5',
  分开: 'fen1 kai1', 朋友: 'peng2 you5',
  长长地: 'chang2 chang2 de5', 管子: 'guan3 zi5', 裙子: 'qun2 zi5', 意思: 'yi4 si5',
  蹦得: 'beng4 de5', 搭得: 'da1 de5', 教我: 'jiao1 wo3', 藏在: 'cang2 zai4', 路上: 'lu4 shang4', 没关系: 'mei2 guan1 xi5',
  // volume 5
  夹了: 'jia1 le5', 棚子: 'peng2 zi5', 看得: 'kan4 de5', 地爆: 'de5 bao4', 眼睛: 'yan3 jing5', 种着: 'zhong4 zhe5',
  结出: 'jie1 chu1', 旗子: 'qi2 zi5', 姑娘: 'gu1 niang5', 只剩: 'zhi3 sheng4', 找东西: 'zhao3 dong1 xi5',
  转盘子: 'zhuan4 pan2 zi5', 把东西: 'ba3 dong1 xi5', 满东西: 'man3 dong1 xi5', 裤子: 'ku4 zi5', 罐子: 'guan4 zi5', 围得: 'wei2 de5',
  烈地: 'lie4 de5', 烧得: 'shao1 de5', 撒下: 'sa3 xia4',
  一行一行: 'yi1 hang2 yi1 hang2', 村子: 'cun1 zi5', 印子: 'yin4 zi5', 慢慢地: 'man4 man4 de5', 晒得: 'shai4 de5',
  包子: 'bao1 zi5', 碟子: 'die2 zi5', 粘在: 'zhan1 zai4', 撒满: 'sa3 man3', 转着: 'zhuan4 zhe5',
  高高地: 'gao1 gao1 de5', 的东西: 'de5 dong1 xi5', 给东西: 'gei3 dong1 xi5', 戴着: 'dai4 zhe5',
  笑嘻嘻地: 'xiao4 xi1 xi1 de5', 笑得: 'xiao4 de5', 耐心地: 'nai4 xin1 de5',
  // second reading, volumes 4 and 5
  教弟弟: 'jiao1 di4 di5', 弯弯曲曲: 'wan1 wan1 qu1 qu1', 钻到: 'zuan1 dao4', 帐篷: 'zhang4 peng5',
  乡下: 'xiang1 xia5',
}).map(([k, v]) => [k, v.split(' ')]));

// Voice text of a text: citation readings from pinyin-pro, the entry's own readings where one of its
// words (or the quoted taught character) stands, then the tone changes of 一 and 不 inside each phrase.
function speakText(text, ch, reading, wordReadings) {
  const chars = [...text];
  const items = pinyin(text, { type: 'all', toneType: 'num', toneSandhi: false });
  const readings = items.map((it) => (it.isZh ? it.pinyin.replace(/0$/, '5').replace(/ü/g, 'v') : null));
  if (readings.length !== chars.length) throw new Error(`cannot align the voice text of ${text}`);
  // Longest words first, so a word inside a longer one does not win.
  const all = new Map([...PHRASE_READINGS, ...wordReadings]);
  const words = [...all.keys()].sort((a, b) => [...b].length - [...a].length);
  const fixed = new Array(chars.length).fill(false);
  for (const w of words) {
    const wc = [...w];
    for (let i = 0; i + wc.length <= chars.length; i++) {
      if (wc.some((c, k) => chars[i + k] !== c || fixed[i + k])) continue;
      all.get(w).forEach((r, k) => { readings[i + k] = r; fixed[i + k] = true; });
    }
  }
  for (let i = 0; i < chars.length; i++)
    if (chars[i] === ch && chars[i - 1] === '「' && chars[i + 1] === '」') readings[i] = toNumbered(reading);
  // Phrases: runs of Chinese characters between punctuation or quotes.
  const parts = [];
  let run = [], runChars = [];
  const flush = (comma) => {
    if (run.length) parts.push({ text: sandhi(runChars, run).join(' '), comma });
    else if (comma && parts.length) parts[parts.length - 1].comma = true;
    run = []; runChars = [];
  };
  for (let i = 0; i < chars.length; i++) {
    if (readings[i]) { run.push(readings[i]); runChars.push(chars[i]); continue; }
    flush(/[，。！？、：；,.!?:;]/.test(chars[i]));
  }
  flush(false);
  let out = '';
  parts.forEach((p, k) => { out += p.text + (k < parts.length - 1 ? (p.comma ? ', ' : ' ') : ''); });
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
function buildGenerated(ch) {
  if (records.has(ch)) return records.get(ch);
  if (!clean(ch)) return null;
  const cands = candidateWords(ch);
  const reading = chooseReading(ch, cands);
  const words = wordsFor(ch, reading, cands);
  if (words.length < 2 || !reading) return null;
  // A neutral-tone reading (桌子, 认识) is taught with the character's own tone when it has one.
  const own = pinyin(ch, { toneSandhi: false });
  const shown = toNumbered(reading).endsWith('5') && !toNumbered(own).endsWith('5') && !NEUTRAL.includes(ch) ? own : reading;
  const { radical, struct } = radicalOf(ch);
  const rec = {
    ch, reading: shown, theme: themeOf(ch, radical, struct), reviewed: false,
    words: words.map((w) => ({ word: w, syllables: pinyin(w, { type: 'array', toneType: 'num', toneSandhi: false }).map((p) => p.replace(/0$/, '5')) })),
  };
  rec.words.forEach((w) => { w.syllables[[...w.word].indexOf(ch)] = toNumbered(shown).endsWith('5') ? w.syllables[[...w.word].indexOf(ch)] : toNumbered(shown); });
  rec.hint = hintFor(ch, radical, struct, words[0]);
  records.set(ch, rec);
  return rec;
}

const order = [];
const seen = new Set();
const reviewedVolumes = [];
// reviewed/order-volN.txt: the teaching order of a volume, one lesson of three characters a line.
// A character of the order without its reviewed row gets generated texts until its row is written.
// A volume without an order file is filled by character frequency, skipping every character that
// any ordered volume holds (an ordered volume 5 keeps its characters out of a generated volume 4).
const VOLUMES = TOTAL / 300;
const orderedVolumes = new Map();
for (let v = 1; v <= VOLUMES; v++) {
  const file = join(here, 'reviewed', `order-vol${v}.txt`);
  if (!existsSync(file)) continue;
  const lessonsOfVolume = listOf(`reviewed/order-vol${v}.txt`);
  if (lessonsOfVolume.length !== 100 || lessonsOfVolume.some((l) => [...l].length !== 3)) throw new Error(`${file}: expected 100 lines of 3 characters`);
  const volume = lessonsOfVolume.flatMap((l) => [...l]);
  for (const ch of volume) {
    if (seen.has(ch)) throw new Error(`${ch} is ordered twice`);
    seen.add(ch);
  }
  orderedVolumes.set(v, volume);
}
const frequencyOrder = uniqueCommon[Symbol.iterator]();
for (let v = 1; v <= VOLUMES; v++) {
  const volume = orderedVolumes.get(v);
  if (volume) {
    const rows = new Map(readReviewed(v).map((r) => [r.ch, r]));
    for (const ch of rows.keys()) if (!volume.includes(ch)) throw new Error(`reviewed/vol${v}.tsv: ${ch} is not in the volume's order`);
    for (const ch of volume) {
      if (rows.has(ch)) records.set(ch, rows.get(ch));
      else if (!buildGenerated(ch)) throw new Error(`${ch} of volume ${v} has no reviewed row and no usable generated words`);
      order.push(ch);
    }
    if (volume.every((ch) => rows.has(ch))) reviewedVolumes.push(v);
    continue;
  }
  // The rest follows character frequency.
  const end = v * 300;
  for (let next = frequencyOrder.next(); order.length < end; next = frequencyOrder.next()) {
    if (next.done) throw new Error(`only ${order.length} characters`);
    const ch = next.value;
    if (seen.has(ch) || EXCLUDED.has(ch)) continue;
    if (!buildGenerated(ch)) continue;
    seen.add(ch);
    order.push(ch);
  }
}
if (order.length !== TOTAL) throw new Error(`only ${order.length} characters`);

// Every character needs a second word among the other two of its lesson: a word of the others that
// differs from its own first word and does not contain it. Ordered lessons must be right as written;
// the frequency-ordered ones swap neighbours inside their own volume until true.
const wordsOf = (ch) => records.get(ch).words.map((w) => w.word);
const secondWordOk = (ids) =>
  ids.every((ch, i) => ids.some((o, j) => j !== i && wordsOf(o).some((w) => w !== wordsOf(ch)[0] && !w.includes(ch))));
for (let l = 0; l < TOTAL / 3; l++) {
  const ids = () => order.slice(l * 3, l * 3 + 3);
  const v = Math.floor(l / 100) + 1;
  if (orderedVolumes.has(v)) {
    if (!secondWordOk(ids())) throw new Error(`reviewed lesson ${ids().join('')}: a character finds no second word`);
    continue;
  }
  const first = (v - 1) * 300, last = v * 300 - 1;
  let tries = 0;
  while (!secondWordOk(ids()) && tries++ < 20) {
    const k = Math.max(first, l * 3 + (tries % 3));
    const swap = Math.min(last, l * 3 + 3 + tries);
    [order[k], order[swap]] = [order[swap], order[k]];
  }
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
  const sentence = r.reviewed ? r.sentence : SENTENCES[i % SENTENCES.length](ch, words);
  const wordReadings = new Map(r.words.map((w) => [w.word, w.syllables]));
  for (const [field, text] of [['char', ch], ['theme', r.theme], ['ziLi', r.hint], ['sentence', sentence], ...words.map((w) => ['word', w])]) {
    const hit = gateHit(text);
    if (hit) gateProblems.push(`${ch} ${field} ${text}: ${hit}`);
  }
  const { radical } = radicalOf(ch);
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
      ziLi: speakText(r.hint, ch, r.reading, wordReadings),
      sentence: speakText(sentence, ch, r.reading, wordReadings),
      words: r.words.map((w) => speakWord(w.word, w.syllables)),
    },
  });
}
if (gateProblems.length) throw new Error(`the safety gate stops the build:\n  ${gateProblems.join('\n  ')}`);

mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify({ curriculumVersion: CURRICULUM_VERSION, contentVersion: CONTENT_VERSION, reviewedVolumes, lessons, characters }, null, 1) + '\n');
process.stdout.write(`wrote ${characters.length} characters in ${lessons.length} lessons to ${out}\n`);
