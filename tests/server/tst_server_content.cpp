// The content check: all 1500 curriculum characters, as the running server serves them, and the committed
// curriculum file against the safety gate and the rules of reviewed content.
#include "harness.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using namespace harness;

namespace {

// qFatal ends the whole run when a file can't be read. QVERIFY doesn't fit here: on failure it
// does a plain return, which a function returning bytes can't have.
QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// The lines of a list in tools/content that are not notes.
QStringList listOf(const QString &name) {
    QStringList out;
    // The directory macro is a string literal and joins with "/" at compile time. Names may hold a
    // subfolder, as in "reviewed/first-grade-core.txt".
    for (const QString &line : QString::fromUtf8(readFile(QStringLiteral(MINGTU_CONTENT_TOOLS_DIR "/") + name)).split('\n')) {
        const QString l = line.trimmed();
        // Trimming comes first, so an indented # still marks a note and a carriage return at the
        // line's end is dropped.
        if (!l.isEmpty() && !l.startsWith('#')) out << l;
    }
    return out;
}

// Tests one UTF-16 unit against the basic block of Chinese characters, U+4E00 to U+9FFF.
// Punctuation such as 。 lies outside it, and so do characters that need two units.
bool isHan(QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }
// Length in Chinese characters without punctuation: "小朋友在草地上跑。" has size 9 and counts 8.
int hanCount(const QString &s) { return static_cast<int>(std::count_if(s.begin(), s.end(), isHan)); }

// Why a text fails the safety gate, or empty.
QString gateProblem(const QString &text, const QStringList &unsuitable, const QSet<QChar> &allowed) {
    // The marks allowed besides the list. Anything else that the list lacks is reported, be it a
    // space, a digit or a Latin letter.
    static const QString punctuation = QStringLiteral("「」：，。！？");
    // Plain substring search, with no regard for word borders; this is what finds an unsuitable
    // word inside a longer one. It runs before the character check, and only the first problem
    // found is returned.
    for (const QString &bad : unsuitable)
        if (text.contains(bad)) return "unsuitable " + bad;
    for (const QChar c : text)
        if (!allowed.contains(c) && !punctuation.contains(c)) return QStringLiteral("character %1 outside the allowed set").arg(c);
    return {};
}

// "zhǎng" -> "zhang3"; a syllable without a mark is neutral ("de5").
QString numbered(const QString &marked) {
    // The order carries the meaning: four marked forms for each base vowel, in tone order 1 to 4,
    // with the vowels in the order of the bases string. Changing one string without the other
    // breaks the arithmetic below.
    static const QString marks = QStringLiteral("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ");
    static const QString bases = QStringLiteral("aeiouü");
    QString out;
    // Stays 5, the neutral tone, when no marked vowel turns up.
    int tone = 5;
    for (const QChar c : marked) {
        const qsizetype i = marks.indexOf(c);
        if (i < 0) {
            out += c;
            continue;
        }
        // Example: ǎ stands at index 2, so 2 / 4 = 0 gives base a and 2 % 4 + 1 gives tone 3. ǜ at
        // index 23 gives base 5, ü, and tone 4.
        out += bases[i / 4];
        tone = static_cast<int>(i % 4) + 1;
    }
    return out + QString::number(tone);
}

// Returns the Chinese characters one by one and drops punctuation, so that position i here can be
// matched with syllable i of syllablesOf.
QStringList hanOf(const QString &text) {
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    QStringList out;
    for (const QChar c : text)
        if (han.match(QString(c)).hasMatch()) out << QString(c);
    return out;
}

// Turns everything but lower-case letters, digits, ü and spaces into a space before splitting, so
// "tai4 yang2, chu1 lai2." gives four syllables. A capital letter is cut out too, which leaves a
// damaged syllable for the caller's checks to find.
QStringList syllablesOf(const QString &speech) {
    QString plain = speech;
    plain.replace(QRegularExpression(QStringLiteral("[^a-z0-9ü ]")), QStringLiteral(" "));
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// ------------------------------------------------------------------ the speech check
// Every voice text against the word dictionary (tools/content/dictionary.tsv, reduced from CC-CEDICT by
// the content build) and the reviewed phrase readings (tools/content/reviewed/phrase-readings.tsv), as
// espeak-ng will speak it.

struct SpeechDictionary {
    QHash<QString, QList<QStringList>> words;    // a word or character -> its readings
    QHash<QString, QStringList> phrases;         // a reviewed phrase -> its one reading
    int longest = 1;
};

const SpeechDictionary &speechDictionary() {
    static const SpeechDictionary d = [] {
        SpeechDictionary out;
        const auto readings = [](const QString &text) {
            QList<QStringList> list;
            for (const QString &r : text.split(QStringLiteral(" / "), Qt::SkipEmptyParts)) list << r.split(' ', Qt::SkipEmptyParts);
            return list;
        };
        for (const QString &line : listOf("dictionary.tsv")) {
            const QStringList cols = line.split('\t');
            out.words.insert(cols[0], readings(cols.value(1)));
            out.longest = std::max(out.longest, static_cast<int>(cols[0].size()));
        }
        for (const QString &line : listOf("reviewed/phrase-readings.tsv")) {
            const QStringList cols = line.split('\t');
            out.phrases.insert(cols[0], cols.value(1).split(' ', Qt::SkipEmptyParts));
        }
        return out;
    }();
    return d;
}

// One text as written and as the voice reads it.
struct VoiceText {
    QString where, text, speech;
};

// A syllable of a voice text and what follows it up to the next syllable (", ", "。 ", " ").
struct Voiced {
    QString syllable, after;
};

QList<Voiced> voicedOf(const QString &speech) {
    static const QRegularExpression syllable(QStringLiteral("[a-zü]+[1-5]"));
    QList<Voiced> out;
    qsizetype at = 0;
    for (auto it = syllable.globalMatch(speech); it.hasNext();) {
        const auto m = it.next();
        if (!out.isEmpty()) out.last().after = speech.mid(at, m.capturedStart() - at);
        out << Voiced{m.captured(), {}};
        at = m.capturedEnd();
    }
    if (!out.isEmpty()) out.last().after = speech.mid(at);
    return out;
}

QChar toneOf(const QString &syllable) { return syllable.back(); }
QString baseOf(const QString &syllable) { return syllable.chopped(1); }

// espeak-ng pauses (and starts the tone changes afresh) at these marks; a "." before another syllable
// is taken for an abbreviation and is no pause.
bool voiceClauseBreak(const QString &after) {
    static const QRegularExpression mark(QStringLiteral("[,;:!?。，！？]"));
    return after.contains(mark);
}
bool voiceSentenceBreak(const QString &after) {
    static const QRegularExpression mark(QStringLiteral("[!?。！？]"));
    return after.contains(mark);
}

// A text's characters, and what stands between each and the next (punctuation, quotes).
struct Written {
    QStringList chars, between;
};

Written writtenOf(const QString &text) {
    Written w{hanOf(text), {}};
    w.between.resize(w.chars.size());
    qsizetype han = -1;
    for (const QChar c : text) {
        if (isHan(c)) ++han;
        else if (han >= 0) w.between[han] += c;
    }
    return w;
}

// The reading 一 takes at i: yī when counting, after a number, in ordinals and dates and at a phrase's end
// (a quoted 「一」 too); light between a doubled verb (看一看); else yí before a fourth or light tone and yì
// before the others.
QString yiAt(const Written &w, const QList<Voiced> &voiced, qsizetype i) {
    static const QString digits = QStringLiteral("零一二三四五六七八九十");
    static const QString numbers = QStringLiteral("零一二三四五六七八九十百千万两几第");
    const QStringList &chars = w.chars;
    if (i + 1 >= chars.size() || !w.between[i].isEmpty() || voiceClauseBreak(voiced[i].after)) return QStringLiteral("yi1");
    const QString next = chars[i + 1];
    const QString prev = i > 0 && w.between[i - 1].isEmpty() ? chars[i - 1] : QString();
    if (digits.contains(next) || (!prev.isEmpty() && numbers.contains(prev)) || QStringLiteral("月号楼").contains(next) || prev == "月" ||
        (next == "年" && i + 2 < chars.size() && chars[i + 2] == "级"))
        return QStringLiteral("yi1");
    if (!prev.isEmpty() && prev == next && (i < 2 || chars[i - 2] != "一" || !w.between[i - 2].isEmpty())) return QStringLiteral("yi5");
    const QChar t = toneOf(voiced[i + 1].syllable);
    return t == '4' || t == '5' ? QStringLiteral("yi2") : QStringLiteral("yi4");
}

// Whether the voice at i says what the dictionary's syllable wants there, after the tone changes of 一 and
// 不 and the third tone (a third tone before a third tone in the same clause is said as a second; the voice
// may write either). A light tone on either side is the light-tone check's business.
// The dictionary's syllable at i after the tone changes of 一 and 不.
QString afterToneChanges(const Written &w, const QList<Voiced> &voiced, qsizetype i, const QString &dictionary) {
    const QStringList &chars = w.chars;
    if (chars[i] == "一" && dictionary == "yi1") return yiAt(w, voiced, i);
    if (chars[i] == "不" && dictionary == "bu4" && i + 1 < chars.size() && w.between[i].isEmpty() && !voiceClauseBreak(voiced[i].after) &&
        toneOf(voiced[i + 1].syllable) == '4')
        return QStringLiteral("bu2");
    return dictionary;
}

bool voicedAs(const Written &w, const QList<Voiced> &voiced, qsizetype i, const QString &dictionary) {
    const QString want = afterToneChanges(w, voiced, i, dictionary);
    const QString &got = voiced[i].syllable;
    if (baseOf(got) != baseOf(want)) return false;
    const QChar g = toneOf(got), t = toneOf(want);
    if (g == t || g == '5' || t == '5') return true;
    const bool beforeThird = i + 1 < voiced.size() && !voiceClauseBreak(voiced[i].after) && toneOf(voiced[i + 1].syllable) == '3';
    return beforeThird && t == '3' && g == '2';
}

// A word of the dictionary or a reviewed phrase, as it stands in a text.
struct Segment {
    qsizetype start, size;
    QList<QStringList> readings;
    bool phrase = false;
};

// The text's characters cut into words, run by run between punctuation and quotes: reviewed phrases first
// (longest first, where they stand), then the longest dictionary word at each place that is left, taken from
// the front (or from the back: "用手把" is 用 手 把, not 用 手把).
QList<Segment> segmentsOf(const Written &w, const SpeechDictionary &d, bool fromBack) {
    QList<Segment> out;
    for (qsizetype runStart = 0; runStart < w.chars.size();) {
        qsizetype runEnd = runStart + 1;
        while (runEnd < w.chars.size() && w.between[runEnd - 1].isEmpty()) ++runEnd;
        const QString run = w.chars.mid(runStart, runEnd - runStart).join(QString());
        QList<int> owner(run.size(), -1);
        QList<Segment> phrases;
        QStringList byLength = d.phrases.keys();
        std::sort(byLength.begin(), byLength.end(), [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
        for (const QString &p : byLength)
            for (qsizetype at = run.indexOf(p); at >= 0; at = run.indexOf(p, at + 1)) {
                if (std::any_of(owner.begin() + at, owner.begin() + at + p.size(), [](int o) { return o >= 0; })) continue;
                std::fill(owner.begin() + at, owner.begin() + at + p.size(), static_cast<int>(phrases.size()));
                phrases << Segment{runStart + at, p.size(), {d.phrases.value(p)}, true};
            }
        const auto free = [&](qsizetype at, qsizetype n) { return std::none_of(owner.begin() + at, owner.begin() + at + n, [](int o) { return o >= 0; }); };
        const auto word = [&](qsizetype at, qsizetype n) {
            QList<QStringList> readings = d.words.value(run.mid(at, n));
            // 地 after a doubled syllable (暖暖地) is the particle.
            if (n == 1 && run[at] == QChar(u'地') && at >= 2 && run[at - 1] == run[at - 2]) readings = {{QStringLiteral("de5")}};
            return Segment{runStart + at, n, readings};
        };
        QList<Segment> runSegments;
        if (!fromBack) {
            for (qsizetype i = 0; i < run.size();) {
                if (owner[i] >= 0) {
                    runSegments << phrases[owner[i]];
                    i += phrases[owner[i]].size;
                    continue;
                }
                qsizetype n = std::min<qsizetype>(d.longest, run.size() - i);
                while (n > 1 && !(free(i, n) && d.words.contains(run.mid(i, n)))) --n;
                runSegments << word(i, n);
                i += n;
            }
        } else {
            for (qsizetype e = run.size(); e > 0;) {
                if (owner[e - 1] >= 0) {
                    runSegments.prepend(phrases[owner[e - 1]]);
                    e -= phrases[owner[e - 1]].size;
                    continue;
                }
                qsizetype n = std::min<qsizetype>(d.longest, e);
                while (n > 1 && !(free(e - n, n) && d.words.contains(run.mid(e - n, n)))) --n;
                runSegments.prepend(word(e - n, n));
                e -= n;
            }
        }
        out << runSegments;
        runStart = runEnd;
    }
    return out;
}

// What is wrong with the voices of the texts, one line a fault, each naming its class: "tone" (a syllable the
// dictionary does not give there), "erhua" (儿 said as a syllable of its own after a syllable that takes it),
// "break" (a sentence or clause end the voice runs over, so a tone change crosses it), "light" (one word voiced
// with two light-tone forms), and "dictionary" when the dictionary lacks a character of the texts.
QStringList speechProblems(const QList<VoiceText> &texts) {
    const SpeechDictionary &d = speechDictionary();
    static const QString sentenceEnds = QStringLiteral("。！？");
    static const QString clauseEnds = QStringLiteral("，：；、");
    QStringList problems;
    struct Form {
        QString speech, where;
    };
    QHash<QString, QHash<QString, Form>> lightForms;  // word -> its light-tone pattern -> one voicing of it
    for (const VoiceText &t : texts) {
        const Written w = writtenOf(t.text);
        const QStringList &chars = w.chars;
        const QList<Voiced> voiced = voicedOf(t.speech);
        if (voiced.size() != chars.size()) {
            problems << t.where + " tone: " + QString::number(chars.size()) + " characters voiced as " + t.speech;
            continue;
        }
        // The build writes every character of the content into the dictionary; one missing means a text
        // changed after it (run node build.mjs in tools/content).
        for (const QString &c : chars)
            if (!d.words.contains(c)) problems << t.where + " dictionary: " + c + " is not in tools/content/dictionary.tsv";
        for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
            const QString &between = w.between[i];
            const bool sentenceEnd = std::any_of(between.begin(), between.end(), [](QChar c) { return sentenceEnds.contains(c); });
            const bool clauseEnd = std::any_of(between.begin(), between.end(), [](QChar c) { return clauseEnds.contains(c); });
            if ((sentenceEnd && !voiceSentenceBreak(voiced[i].after)) || (clauseEnd && !voiceClauseBreak(voiced[i].after)))
                problems << t.where + " break: " + chars[i] + between + chars[i + 1] + " voiced " + voiced[i].syllable + voiced[i].after +
                                voiced[i + 1].syllable;
        }
        // The faults of one way of cutting the text into words, and the light-tone pattern of each word.
        struct Voicing {
            QString word, pattern;
            Form form;
        };
        struct Reading {
            QStringList problems;
            QList<Voicing> forms;
            int tone = 0;
            QList<Segment> segments;
        };
        const auto readAs = [&](const QList<Segment> &segments) {
            Reading out;
            out.segments = segments;
            for (const Segment &s : segments) {
                const QString word = chars.mid(s.start, s.size).join(QString());
                QString voicedWord;
                for (qsizetype k = 0; k < s.size; ++k) voicedWord += (k ? " " : "") + voiced[s.start + k].syllable;
                bool erhua = false;
                for (qsizetype k = 0; k < s.size; ++k) {
                    const qsizetype i = s.start + k;
                    if (chars[i] != "儿" || !voiced[i].syllable.startsWith("er")) continue;
                    const bool suffix = i > 0 && w.between[i - 1].isEmpty();
                    const bool listed = std::any_of(s.readings.begin(), s.readings.end(), [&](const QStringList &r) { return r.value(k) == "r5"; });
                    erhua = erhua || (s.size > 1 ? listed : suffix);
                }
                if (erhua) {
                    out.problems << t.where + " erhua: " + (s.size == 1 ? chars[s.start - 1] : QString()) + word + " voiced with a syllable er";
                    continue;
                }
                if (s.readings.isEmpty()) continue;
                const bool fits = std::any_of(s.readings.begin(), s.readings.end(), [&](const QStringList &r) {
                    if (r.size() != s.size) return false;
                    for (qsizetype k = 0; k < s.size; ++k)
                        if (!voicedAs(w, voiced, s.start + k, r[k])) return false;
                    return true;
                });
                if (!fits) {
                    QStringList options;
                    for (const QStringList &r : s.readings) {
                        QStringList said;
                        for (qsizetype k = 0; k < r.size() && k < s.size; ++k) said << afterToneChanges(w, voiced, s.start + k, r[k]);
                        options << said.join(' ');
                    }
                    out.problems << t.where + " tone: " + word + " voiced " + voicedWord + ", the dictionary reads " + options.join(" / ");
                    ++out.tone;
                }
                if (s.size < 2) continue;
                QString pattern;
                for (qsizetype k = 0; k < s.size; ++k) pattern += toneOf(voiced[s.start + k].syllable) == '5' ? '5' : '-';
                out.forms.append({word, pattern, Form{voicedWord, t.where}});
            }
            return out;
        };
        Reading best = readAs(segmentsOf(w, d, false));
        if (best.tone > 0) {
            Reading back = readAs(segmentsOf(w, d, true));
            if (back.tone < best.tone) best = back;
        }
        problems << best.problems;
        // A word that a reviewed phrase cuts in two (上面 in 上面的 when the phrase is 面的) is voiced as the
        // phrase says: its light tones count too.
        for (const Segment &p : best.segments) {
            if (!p.phrase) continue;
            for (qsizetype a = std::max<qsizetype>(0, p.start - d.longest + 1); a < p.start + p.size; ++a)
                for (qsizetype n = 2; n <= d.longest && a + n <= chars.size(); ++n) {
                    const bool straddles = (a < p.start && a + n > p.start) || (a < p.start + p.size && a + n > p.start + p.size);
                    const QString word = chars.mid(a, n).join(QString());
                    if (!straddles || !d.words.contains(word)) continue;
                    if (std::any_of(w.between.begin() + a, w.between.begin() + a + n - 1, [](const QString &b) { return !b.isEmpty(); })) continue;
                    // Only where the syllables are the word's (地下 in 哗哗地下 is no 地下).
                    const QList<QStringList> &readings = d.words[word];
                    if (std::none_of(readings.begin(), readings.end(), [&](const QStringList &r) {
                            for (qsizetype k = 0; k < n; ++k)
                                if (baseOf(r.value(k, QStringLiteral("?0"))) != baseOf(voiced[a + k].syllable)) return false;
                            return true;
                        }))
                        continue;
                    QString voicedWord, pattern;
                    for (qsizetype k = 0; k < n; ++k) {
                        voicedWord += (k ? " " : "") + voiced[a + k].syllable;
                        pattern += toneOf(voiced[a + k].syllable) == '5' ? '5' : '-';
                    }
                    best.forms.append({word, pattern, Form{voicedWord, t.where}});
                }
        }
        for (const Voicing &v : best.forms) lightForms[v.word].insert(v.pattern, v.form);
    }
    for (auto it = lightForms.cbegin(); it != lightForms.cend(); ++it) {
        if (it.value().size() < 2) continue;
        QStringList forms;
        for (const Form &f : it.value()) forms << f.speech + " (" + f.where + ")";
        forms.sort();
        problems << it.key() + " light: voiced " + forms.join(" and ");
    }
    return problems;
}

// Every voice text of the curriculum and the books as committed.
QList<VoiceText> committedVoiceTexts() {
    QList<VoiceText> out;
    const QJsonObject doc = QJsonDocument::fromJson(readFile(MINGTU_CONTENT_FILE)).object();
    for (const auto &cv : doc.value("characters").toArray()) {
        const QJsonObject c = cv.toObject();
        const QString ch = c.value("char").toString();
        const QJsonObject speech = c.value("speech").toObject();
        out << VoiceText{ch + " char", ch, speech.value("char").toString()};
        out << VoiceText{ch + " sentence", c.value("sentence").toString(), speech.value("sentence").toString()};
        out << VoiceText{ch + " hint", c.value("ziLi").toString(), speech.value("ziLi").toString()};
        const QJsonArray words = c.value("words").toArray();
        const QJsonArray wordSpeech = speech.value("words").toArray();
        for (qsizetype k = 0; k < words.size(); ++k) out << VoiceText{ch + " word", words[k].toString(), wordSpeech[k].toString()};
    }
    for (const auto &bv : QJsonDocument::fromJson(readFile(MINGTU_BOOK_CATALOGUE)).object().value("books").toArray()) {
        const QJsonObject b = bv.toObject();
        const QString id = b.value("id").toString();
        out << VoiceText{id + " intro", b.value("introText").toString(), b.value("introSpeech").toString()};
        const QJsonArray pages = b.value("pages").toArray();
        for (qsizetype p = 0; p < pages.size(); ++p)
            for (const auto &sv : pages[p].toObject().value("sentences").toArray())
                out << VoiceText{QStringLiteral("%1 p%2").arg(id).arg(p + 1), sv.toObject().value("text").toString(),
                                 sv.toObject().value("speech").toString()};
    }
    return out;
}

// How far a reader who has learned the curriculum up to a point gets through a book's running characters
// (its title and sentences, every occurrence counted): the share already taught, the characters the
// curriculum never teaches, and the first point at which the share reaches 90 %.
struct Readability {
    double share = 0;
    QStringList untaught;
    int firstReadablePoint = 0;
};
constexpr double kReadableShare = 0.9;
Readability readabilityOf(const QStringList &running, const QHash<QString, int> &orderOf, int learned) {
    Readability r;
    QList<int> orders;
    for (const QString &c : running) {
        if (!orderOf.contains(c)) {
            if (!r.untaught.contains(c)) r.untaught << c;
            continue;
        }
        orders << orderOf.value(c);
    }
    if (running.isEmpty() || !r.untaught.isEmpty()) return r;
    std::sort(orders.begin(), orders.end());
    r.share = double(std::count_if(orders.begin(), orders.end(), [&](int o) { return o <= learned; })) / running.size();
    r.firstReadablePoint = orders[qsizetype(std::ceil(running.size() * kReadableShare)) - 1];
    return r;
}

// The teaching order of the committed curriculum: character -> its place (1 is taught first).
QHash<QString, int> committedOrder() {
    QHash<QString, int> order;
    for (const auto &cv : QJsonDocument::fromJson(readFile(MINGTU_CONTENT_FILE)).object().value("characters").toArray())
        order.insert(cv.toObject().value("char").toString(), cv.toObject().value("curriculumOrder").toInt());
    return order;
}

// The running characters of a catalogue book: its title, then its sentences.
QStringList runningCharsOf(const QJsonObject &book) {
    QString text = book.value("title").toString();
    for (const auto &p : book.value("pages").toArray())
        for (const auto &sv : p.toObject().value("sentences").toArray()) text += sv.toObject().value("text").toString();
    return hanOf(text);
}

}  // namespace

class ServerContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCharacterIsComplete() {
        Server s;
        const Server::Account a = s.registerAccount("content@example.com");
        const int child = s.createChild(a);
        static const QRegularExpression toneMarked("^[a-zü]*[āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ][a-zü]*$");
        static const QRegularExpression neutral("^(de|men|me|zhe|ne|ma|le|ba|ge|zi|a|ya|bo)$");  // bo: 卜 of 萝卜
        static const QRegularExpression hanzi("[\\x{4e00}-\\x{9fff}]");
        static const QRegularExpression plainText("^[\\x{4e00}-\\x{9fff}「」：，。！？]+$");
        QSet<int> ids, orders;
        QSet<QString> chars;
        QString curriculumVersion;
        QList<QList<QJsonObject>> lessons;  // the full records of each lesson, in order
        for (int v = 1; v <= 5; ++v) {
            const Reply r = s.get("/curriculum/lessons?childId=" + std::to_string(child) + "&volume=" + std::to_string(v), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            const QJsonObject vol = r.obj();
            if (curriculumVersion.isEmpty()) curriculumVersion = vol.value("curriculumVersion").toString();
            QCOMPARE(vol.value("curriculumVersion").toString(), curriculumVersion);
            const QJsonArray units = vol.value("units").toArray();
            QCOMPARE(units.size(), 10);
            for (int u = 1; u <= 10; ++u) {
                const QJsonObject unit = units[u - 1].toObject();
                QCOMPARE(unit.value("unit").toInt(), u);
                const QJsonArray ls = unit.value("lessons").toArray();
                QCOMPARE(ls.size(), 10);
                for (int l = 1; l <= 10; ++l) {
                    const QJsonObject lesson = ls[l - 1].toObject();
                    QCOMPARE(lesson.value("volume").toInt(), v);
                    QCOMPARE(lesson.value("unit").toInt(), u);
                    QCOMPARE(lesson.value("lesson").toInt(), l);
                    QVERIFY(!lesson.value("title").toString().trimmed().isEmpty());
                    const QJsonArray cs = lesson.value("chars").toArray();
                    QCOMPARE(cs.size(), 3);
                    const int first = (v - 1) * 300 + (u - 1) * 30 + (l - 1) * 3 + 1;
                    QList<QJsonObject> records;
                    for (int k = 0; k < 3; ++k) {
                        const QJsonObject entry = cs[k].toObject();
                        QCOMPARE(entry.value("curriculumOrder").toInt(), first + k);
                        QCOMPARE(entry.value("state").toString(), QString("pending"));
                        const int id = entry.value("id").toInt();
                        QVERIFY(!ids.contains(id) && !orders.contains(first + k));
                        ids.insert(id);
                        orders.insert(first + k);
                        const Reply cr = s.get("/characters/" + std::to_string(id), a.token);
                        QVERIFY2(cr.accepted(), cr.raw.c_str());
                        const QJsonObject c = cr.obj();
                        const QString ch = c.value("char").toString();
                        QCOMPARE(ch, entry.value("char").toString());
                        QVERIFY2(ch.size() == 1 && hanzi.match(ch).hasMatch(), qPrintable(ch));
                        QVERIFY2(!chars.contains(ch), qPrintable(ch));
                        chars.insert(ch);
                        const QString py = c.value("pinyin").toString();
                        QVERIFY2(toneMarked.match(py).hasMatch() || neutral.match(py).hasMatch(), qPrintable(ch + " " + py));
                        const QJsonArray words = c.value("words").toArray();
                        QVERIFY2(words.size() >= 2, qPrintable(ch));
                        QVERIFY2(words[0].toString().size() >= 2 && words[1].toString().size() >= 2 && words[0] != words[1], qPrintable(ch));
                        for (const auto &w : words) QVERIFY2(w.toString().contains(ch), qPrintable(ch + " " + w.toString()));
                        const QString sentence = c.value("sentence").toString();
                        QVERIFY2(sentence.contains(hanzi) && sentence.size() <= 30, qPrintable(ch));
                        QVERIFY2(c.value("ziLi").toString().contains(ch), qPrintable(ch));
                        // Only common characters and Chinese punctuation: every font and the voice know them.
                        for (const char *key : {"ziLi", "sentence"})
                            QVERIFY2(plainText.match(c.value(key).toString()).hasMatch(), qPrintable(ch + " " + c.value(key).toString()));
                        QVERIFY(!c.value("theme").toString().isEmpty());
                        QVERIFY(!c.value("radical").toString().isEmpty());
                        QVERIFY(c.value("strokes").toInt() >= 1 && c.value("strokes").toInt() <= 36);
                        QCOMPARE(c.value("stage").toInt(), v);
                        QCOMPARE(c.value("audioChar").toString(), QString("audio/char/%1.mp3").arg(id));
                        QCOMPARE(c.value("audioWord0").toString(), QString("audio/word/%1_0.mp3").arg(id));
                        records << c;
                    }
                    lessons << records;
                }
            }
        }
        QCOMPARE(ids.size(), 1500);
        QCOMPARE(chars.size(), 1500);

        // The practice step: each character finds a second word among the other two of its lesson,
        // one that differs from its own first word and does not contain it.
        for (const auto &lesson : lessons)
            for (const QJsonObject &c : lesson) {
                const QString ch = c.value("char").toString();
                const QString target = c.value("words").toArray()[0].toString();
                bool found = false;
                for (const QJsonObject &o : lesson) {
                    if (o == c) continue;
                    for (const auto &w : o.value("words").toArray())
                        found = found || (w.toString() != target && !w.toString().contains(ch));
                }
                QVERIFY2(found, qPrintable(ch));
            }

        // The opening: 日 月 山 first, then the simple pictographs.
        QCOMPARE(lessons[0][0].value("char").toString() + lessons[0][1].value("char").toString() + lessons[0][2].value("char").toString(), QString("日月山"));
        QString opening;
        for (int i = 0; i < 30; ++i)
            for (const QJsonObject &c : lessons[i]) opening += c.value("char").toString();
        for (const QChar ch : QString("一二三十人大小口水火木土田牛羊鱼鸟花草林石米禾虫")) QVERIFY2(opening.contains(ch), qPrintable(QString(ch)));
    }

    // The safety gate, once more over the committed file: no text of any character holds an unsuitable
    // word (inside a longer word too) or a character outside the allowed set.
    void everyTextPassesTheSafetyGate() {
        const QStringList unsuitable = listOf("unsuitable.txt");
        QSet<QChar> allowed;
        // A line may hold any number of characters; each of them is allowed on its own.
        for (const QString &line : listOf("allowed-chars.txt"))
            for (const QChar c : line) allowed.insert(c);
        // Guards against an empty or cut-off list: without unsuitable words the word check would
        // find nothing, whatever the texts held.
        QVERIFY(unsuitable.size() > 100 && allowed.size() > 2000);
        // The gate itself: a hit inside a longer word, a whole word, a stray character; a clean text.
        QVERIFY(!gateProblem("我们去看赌场", unsuitable, allowed).isEmpty());
        QVERIFY(!gateProblem("我是爸爸妈妈的女儿", unsuitable, allowed).isEmpty());
        QVERIFY(!gateProblem("小鼹鼠", unsuitable, allowed).isEmpty());
        QVERIFY(gateProblem("小朋友在草地上跑。", unsuitable, allowed).isEmpty());

        const QJsonObject doc = QJsonDocument::fromJson(readFile(MINGTU_CONTENT_FILE)).object();
        QStringList problems;
        // Collects instead of verifying at once, so that a single run names every bad text along
        // with where it stands.
        const auto check = [&](const QString &where, const QString &text) {
            const QString p = gateProblem(text, unsuitable, allowed);
            if (!p.isEmpty()) problems << where + " " + text + ": " + p;
        };
        // The separator " · " in lesson titles is taken out first, since the gate's punctuation
        // has neither the middle dot nor the space.
        for (const auto &lv : doc.value("lessons").toArray()) check("lesson title", lv.toObject().value("title").toString().remove(" · "));
        for (const auto &cv : doc.value("characters").toArray()) {
            const QJsonObject c = cv.toObject();
            const QString ch = c.value("char").toString();
            for (const char *key : {"char", "theme", "ziLi", "sentence"}) check(ch + " " + key, c.value(key).toString());
            for (const auto &w : c.value("words").toArray()) check(ch + " word", w.toString());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Reviewed characters: their own sentences and hints, words read as written, the tone changes of 一 and
    // 不 in the voices, volume 1 holding the characters first-grade reading begins with.
    void reviewedContentFollowsItsRules() {
        const QJsonObject doc = QJsonDocument::fromJson(readFile(MINGTU_CONTENT_FILE)).object();
        const QJsonArray chars = doc.value("characters").toArray();
        QString volume1;
        // Volume 1 is taken by position, the first 300 entries, so the file must keep its
        // characters in curriculum order. The check on 日月山 covers the start of that order.
        for (int i = 0; i < 300; ++i) volume1 += chars[i].toObject().value("char").toString();
        QCOMPARE(volume1.left(3), QString("日月山"));
        for (const QString &line : listOf("reviewed/first-grade-core.txt"))
            for (const QChar c : line) QVERIFY2(volume1.contains(c), qPrintable(QString(c) + " is not taught in volume 1"));

        // Finds hints that merely count strokes, such as 三画.
        static const QRegularExpression strokeCount("[一二两三四五六七八九十]+画");
        static const QRegularExpression filler("小图画|不能再分");
        QStringList problems;
        // Grows by one character per entry, before that entry's sentence is judged, so a character
        // counts as known in its own sentence.
        QString taught;
        QHash<QString, QStringList> templates;  // a sentence with its character and words blanked -> characters
        int reviewed = 0, sentenceHan = 0, sentenceKnown = 0;
        for (const auto &cv : chars) {
            const QJsonObject c = cv.toObject();
            const QString ch = c.value("char").toString();
            taught += ch;
            const QStringList words = c.value("words").toVariant().toStringList();
            const QJsonObject speech = c.value("speech").toObject();
            const QJsonArray wordSpeech = speech.value("words").toArray();
            // Every word is voiced syllable by syllable; 一 and 不 change their tone before the next syllable.
            for (int k = 0; k < words.size(); ++k) {
                // One syllable is expected for each character. On a mismatch the word is reported
                // and skipped, because the tone checks below use the same index for characters and
                // syllables.
                const QStringList syl = wordSpeech[k].toString().split(' ');
                if (syl.size() != words[k].size()) {
                    problems << ch + " " + words[k] + ": voiced " + wordSpeech[k].toString();
                    continue;
                }
                // Stops one short of the end: a last 一 or 不 has no next syllable to change before.
                for (int i = 0; i + 1 < syl.size(); ++i) {
                    const QChar next = words[k][i + 1];
                    const QChar prev = i > 0 ? words[k][i - 1] : QChar();
                    // 不是 written "bu4 shi4" is reported, since it is spoken bu2 shi4.
                    if (words[k][i] == QChar(u'不') && syl[i] == "bu4" && syl[i + 1].endsWith('4'))
                        problems << ch + " " + words[k] + ": 不 before a fourth tone is bu2";
                    // Beside one of these characters 一 counts as a number or an ordinal and is
                    // left out of the check, as in 第一 or 一月. At the start of a word prev is a null
                    // QChar, which this string doesn't contain.
                    static const QString numbers = QStringLiteral("零一二三四五六七八九十百千万两几第月号楼");
                    // 一年级 is the first grade, an ordinal: 一 keeps yi1 (一年, a year, changes).
                    const bool firstGrade = next == QChar(u'年') && i + 2 < words[k].size() && words[k][i + 2] == QChar(u'级');
                    // prev != next leaves out doubled verbs such as 看一看, whose 一 follows another
                    // rule.
                    if (words[k][i] == QChar(u'一') && !numbers.contains(next) && !numbers.contains(prev) && prev != next && !firstGrade) {
                        // Second tone before a fourth or a neutral syllable, fourth tone
                        // otherwise: 一个 needs yi2 before ge4 or ge5, 一天 needs yi4 before tian1.
                        const QString want = syl[i + 1].endsWith('4') || syl[i + 1].endsWith('5') ? "yi2" : "yi4";
                        if (syl[i] != want) problems << ch + " " + words[k] + ": 一 reads " + syl[i] + ", not " + want;
                    }
                }
            }
            // The voice checks above cover every character; the rules from here on apply to
            // reviewed rows only.
            if (!c.value("reviewed").toBool()) continue;
            ++reviewed;
            const QString sentence = c.value("sentence").toString();
            const QString hint = c.value("ziLi").toString();
            if (hanCount(sentence) > 15) problems << ch + " sentence longer than 15 characters: " + sentence;
            if (std::none_of(words.begin(), words.end(), [&](const QString &w) { return sentence.contains(w); }))
                problems << ch + " sentence uses none of its words: " + sentence;
            // The hint has to show the character itself and may neither count its strokes nor use
            // one of the filler phrases.
            if (!hint.contains(ch) || hint.contains(strokeCount) || hint.contains(filler)) problems << ch + " hint: " + hint;
            if (words.size() < 2 || words.size() > 3) problems << ch + " has " + QString::number(words.size()) + " words";
            int known = 0;
            // Known means taught up to this entry or anywhere in volume 1, so early sentences may
            // use characters from later in that volume.
            for (const QChar s : sentence)
                if (isHan(s) && (taught.contains(s) || volume1.contains(s))) ++known;
            // At least half must be known: of 10 characters, 5 pass and 4 are reported. The sums
            // kept below set a stricter bar for all reviewed sentences together, 80 percent.
            if (known * 2 < hanCount(sentence)) problems << ch + " sentence mostly of characters not taught yet: " + sentence;
            sentenceKnown += known;
            sentenceHan += hanCount(sentence);
            QString blank = sentence;
            // Words are blanked before the single character. The other way round, the character
            // inside a word would become C first and the word would no longer be found. With the
            // word 太阳, "我爱太阳。" turns into "我爱W。", so sentences cut from the same frame end up
            // under one key.
            for (const QString &w : words) blank.replace(w, "W");
            blank.replace(ch, "C");
            templates[blank] << ch;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Without this floor, a file with no reviewed rows would pass all the rules above
        // untested.
        QVERIFY(reviewed >= 100);
        // Mostly characters taught by then or in volume 1.
        QVERIFY2(sentenceKnown * 10 >= sentenceHan * 8, qPrintable(QString("%1 of %2").arg(sentenceKnown).arg(sentenceHan)));
        // Up to three characters may share a frame; a fourth fails, and the message lists all that
        // use it.
        for (auto it = templates.cbegin(); it != templates.cend(); ++it)
            QVERIFY2(it.value().size() <= 3, qPrintable(it.key() + " is shared by " + it.value().join("")));
    }

    // Every volume is listed as reviewed and holds no generated texts: every character is a reviewed row,
    // and no sentence or hint has the shape of the templates the first, generated curriculum used (four
    // sentence frames around the first two words, a word quoted as a word, the hint's 「记住「…」的「…」。」).
    void reviewedVolumesHoldNoGeneratedText() {
        const QJsonObject doc = QJsonDocument::fromJson(readFile(MINGTU_CONTENT_FILE)).object();
        QSet<int> listed;
        // The list comes from the file itself, so a volume claims to be reviewed there and is held
        // to that claim below.
        for (const auto &v : doc.value("reviewedVolumes").toArray()) listed.insert(v.toInt());
        for (int v = 1; v <= 5; ++v) QVERIFY2(listed.contains(v), qPrintable(QString("volume %1 is not listed as reviewed").arg(v)));
        QStringList problems;
        QHash<int, int> reviewedOf;
        for (const auto &cv : doc.value("characters").toArray()) {
            const QJsonObject c = cv.toObject();
            const QString ch = c.value("char").toString();
            const int volume = c.value("volume").toInt();
            const bool reviewed = c.value("reviewed").toBool();
            if (reviewed) ++reviewedOf[volume];
            if (listed.contains(volume) && !reviewed) problems << ch + " of reviewed volume " + QString::number(volume) + " has generated texts";
            if (!reviewed) continue;
            const QStringList words = c.value("words").toVariant().toStringList();
            const QString sentence = c.value("sentence").toString();
            const QString hint = c.value("ziLi").toString();
            // value() gives an empty string when a word is missing, where operator[] would read
            // out of range.
            const QString a = words.value(0), b = words.value(1);
            // The frames are filled with this character's own words and compared with the whole
            // sentence, so a reviewed sentence that only resembles a frame isn't hit here.
            const QStringList frames{"我会读「" + a + "」，也会读「" + b + "」。", "「" + a + "」和「" + b + "」里都有「" + ch + "」字。",
                                     "小朋友，我们一起读「" + a + "」吧！", "老师教我读「" + a + "」和「" + b + "」。"};
            if (frames.contains(sentence)) problems << ch + " sentence is a generated frame: " + sentence;
            // Catches frames with other wording too: putting one of its own words in 「」 is enough
            // to be reported.
            for (const QString &w : words)
                if (sentence.contains("「" + w + "」")) problems << ch + " sentence quotes its word " + w + ": " + sentence;
            if (hint.contains(QStringLiteral("记住「"))) problems << ch + " hint ends like a generated one: " + hint;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The exact count shows that a volume is complete. A listed volume without any rows gives
        // 0 and fails, which the loop over the characters alone would not notice.
        for (const int v : listed) QCOMPARE(reviewedOf.value(v), 300);
    }

    // The speech check finds each kind of misreading: planted texts ("text|speech", one or more) and the
    // kinds of fault it must report for them, none for texts read right.
    void theSpeechCheckFindsEachMisreading_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("kinds");
        const QStringList none;
        const QStringList tone{"tone"};
        QTest::newRow("一 before 百 keeps yi1") << QStringList{"我能数到一百。|wo3 neng2 shu3 dao4 yi1 bai3"} << tone;
        QTest::newRow("一 before 百 as yi4") << QStringList{"我能数到一百。|wo3 neng2 shu3 dao4 yi4 bai3"} << none;
        QTest::newRow("一 before 万 as yi4") << QStringList{"一万|yi4 wan4"} << tone;
        QTest::newRow("counting keeps yi1") << QStringList{"一二三|yi1 er4 san1", "十一|shi2 yi1", "第一|di4 yi1"} << none;
        QTest::newRow("一 before a fourth tone") << QStringList{"一个|yi2 ge4", "一起|yi4 qi3", "看一看|kan4 yi5 kan4"} << none;
        QTest::newRow("一 before a fourth tone unchanged") << QStringList{"一个|yi1 ge4"} << tone;
        QTest::newRow("不 before a fourth tone unchanged") << QStringList{"不要|bu4 yao4"} << tone;
        QTest::newRow("不 before a third tone") << QStringList{"不好|bu4 hao3", "不要|bu2 yao4"} << none;
        QTest::newRow("数一数 as the noun") << QStringList{"数一数，有几只？|shu4 yi5 shu4, you3 ji3 zhi1"} << tone;
        QTest::newRow("暖暖地 as the noun") << QStringList{"暖暖地照着|nuan3 nuan3 di4 zhao4 zhe5"} << tone;
        QTest::newRow("只露出 as the measure word") << QStringList{"只露出头|zhi1 lu4 chu1 tou2"} << tone;
        QTest::newRow("当宠物 as to serve") << QStringList{"当宠物|dang1 chong3 wu4"} << tone;
        QTest::newRow("a wrong tone in a word") << QStringList{"老师|lao3 shi4"} << tone;
        QTest::newRow("third tones written either way") << QStringList{"你好|ni3 hao3", "你好|ni2 hao3", "我很好|wo3 hen3 hao3"} << none;
        QTest::newRow("a second tone not before a third") << QStringList{"你们|ni2 men5"} << tone;
        QTest::newRow("one syllable short") << QStringList{"你们好|ni3 men5"} << tone;
        QTest::newRow("erhua said as er") << QStringList{"一会儿|yi2 hui4 er5"} << QStringList{"erhua"};
        QTest::newRow("erhua after any syllable") << QStringList{"去哪儿了|qu4 na3 er2 le5"} << QStringList{"erhua"};
        QTest::newRow("儿 of its own") << QStringList{"女儿|nv3 er2", "儿歌|er2 ge1", "「儿」像人|er2 xiang4 ren2"} << none;
        QTest::newRow("a full stop read as an abbreviation") << QStringList{"好。我们|hao3. wo3 men5"} << QStringList{"break"};
        QTest::newRow("a comma run over") << QStringList{"你好，我们|ni3 hao3 wo3 men5"} << QStringList{"break"};
        QTest::newRow("sentence ends the voice keeps") << QStringList{"好。我们走吧！|hao3。 wo3 men5 zou3 ba5!", "好吗？我们|hao3 ma5? wo3 men5"} << none;
        QTest::newRow("two light forms of a word") << QStringList{"早上好|zao3 shang5 hao3", "早上|zao3 shang4"} << QStringList{"light"};
        QTest::newRow("a character the dictionary lacks") << QStringList{"鼹鼠|yan3 shu3"} << QStringList{"dictionary"};
        QTest::newRow("a word a phrase cuts in two") << QStringList{"外婆家里|wai4 po2 jia1 li3", "家里|jia1 li5"} << QStringList{"light"};
        QTest::newRow("one light form of a word") << QStringList{"早上好|zao3 shang5 hao3", "早上|zao3 shang5"} << none;
    }
    void theSpeechCheckFindsEachMisreading() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, kinds);
        QList<VoiceText> planted;
        for (const QString &t : texts) planted << VoiceText{QStringLiteral("planted"), t.section('|', 0, 0), t.section('|', 1)};
        const QStringList problems = speechProblems(planted);
        QSet<QString> found;
        static const QRegularExpression kind(QStringLiteral(" (tone|erhua|break|light|dictionary):"));
        for (const QString &p : problems) found.insert(kind.match(p).captured(1));
        QCOMPARE(found, QSet<QString>(kinds.begin(), kinds.end()));
    }

    // The readability measure on small books over a teaching order of five characters.
    void readabilityCountsRunningCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("learned");
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("firstReadable");
        QTest::addColumn<QStringList>("untaught");
        // 大 1, 小 2, 山 3, 水 4, 鸟 5
        QTest::newRow("every character taught") << "大山小山" << 3 << 1.0 << 3 << QStringList{};
        QTest::newRow("repeats count each time") << "大大大大大大大大大鸟" << 1 << 0.9 << 1 << QStringList{};
        QTest::newRow("one late character in nine") << "大小山水大小山水鸟" << 4 << 8.0 / 9 << 5 << QStringList{};
        QTest::newRow("nothing learned yet") << "山水" << 0 << 0.0 << 4 << QStringList{};
        QTest::newRow("a character never taught") << "大山虹" << 5 << 0.0 << 0 << QStringList{"虹"};
    }
    void readabilityCountsRunningCharacters() {
        QFETCH(QString, text);
        QFETCH(int, learned);
        QFETCH(double, share);
        QFETCH(int, firstReadable);
        QFETCH(QStringList, untaught);
        const QHash<QString, int> order{{"大", 1}, {"小", 2}, {"山", 3}, {"水", 4}, {"鸟", 5}};
        const Readability r = readabilityOf(hanOf(text), order, learned);
        QCOMPARE(r.untaught, untaught);
        QVERIFY2(qAbs(r.share - share) < 1e-9, qPrintable(QString::number(r.share)));
        QCOMPARE(r.firstReadablePoint, firstReadable);
    }

    // Every book opens exactly where a child who learns in teaching order can read 90 % of it, uses only
    // characters the curriculum teaches, and highlights only characters learned by then.
    void everyBookIsReadableWhenItOpens() {
        const QHash<QString, int> order = committedOrder();
        const QJsonArray books = QJsonDocument::fromJson(readFile(MINGTU_BOOK_CATALOGUE)).object().value("books").toArray();
        QVERIFY(!books.isEmpty());
        for (const auto &bv : books) {
            const QJsonObject b = bv.toObject();
            const QString id = b.value("id").toString();
            const int required = b.value("requiredChars").toInt();
            const Readability r = readabilityOf(runningCharsOf(b), order, required);
            QVERIFY2(r.untaught.isEmpty(), qPrintable(id + ": taught nowhere: " + r.untaught.join(QString())));
            qInfo("%s opens at %d: %.1f %% of its running characters taught", qPrintable(id), required, 100 * r.share);
            QVERIFY2(r.share >= kReadableShare, qPrintable(id + ": " + QString::number(100 * r.share) + " % at " + QString::number(required)));
            // Not later than needed either: the unlock point is the computed one.
            QCOMPARE(required, r.firstReadablePoint);
            for (const auto &p : b.value("pages").toArray())
                for (const auto &sv : p.toObject().value("sentences").toArray())
                    for (const auto &h : sv.toObject().value("highlightChars").toArray())
                        QVERIFY2(order.value(h.toString(), INT_MAX) <= required,
                                 qPrintable(id + ": highlighted " + h.toString() + " is taught after the book opens"));
        }
    }

    // Every voice text of the curriculum and the books passes the speech check.
    void everyVoiceTextIsReadRight() {
        const QStringList problems = speechProblems(committedVoiceTexts());
        for (const QString &p : problems) qInfo("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(QString::number(problems.size()) + " misreadings:\n" + problems.join('\n')));
    }

    // The book texts: only characters the curriculum teaches, nothing unsuitable for a young child, and
    // every character read as its context needs.
    void everyBookTextIsFitAndReadRight() {
        Server s;
        const Server::Account a = s.registerAccount("books-content@example.com");
        const int child = s.createChild(a);

        QSet<QString> allowed;
        QHash<QString, QString> curriculumReading;
        for (int v = 1; v <= 5; ++v) {
            const Reply r = s.get("/curriculum/lessons?childId=" + std::to_string(child) + "&volume=" + std::to_string(v), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            for (const auto &unit : r.obj().value("units").toArray())
                for (const auto &lesson : unit.toObject().value("lessons").toArray())
                    for (const auto &c : lesson.toObject().value("chars").toArray()) allowed.insert(c.toObject().value("char").toString());
        }
        static const QString punctuation = QStringLiteral("，。！？：“”、");
        // Words no picture book of this project may hold, in Chinese and in its English lines.
        static const QStringList unfit{"死", "杀", "血", "鬼", "怪物", "妖", "魔", "尸", "坟", "枪", "刀", "炸", "战", "打架", "打人", "坏蛋", "笨",
                                       "傻", "蠢", "丑", "滚", "闭嘴", "讨厌", "恨", "怕", "吓", "哭", "骂", "偷", "骗", "酒", "烟", "毒", "药", "病", "伤", "痛"};
        static const QRegularExpression unfitEn("\\b(kill|die|dead|death|blood|gun|knife|fight|hit|stupid|ugly|hate|scary|afraid|monster|ghost|beer|wine|cigarette|sick|hurt)\\b",
                                                QRegularExpression::CaseInsensitiveOption);
        auto checkText = [&](const QString &text, const QString &where) {
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where));
            for (const QChar c : text)
                QVERIFY2(allowed.contains(QString(c)) || punctuation.contains(c), qPrintable(where + ": " + QString(c) + " in " + text));
            for (const QString &w : unfit) QVERIFY2(!text.contains(w), qPrintable(where + ": " + w));
        };
        auto checkEnglish = [&](const QString &text, const QString &where) {
            QVERIFY2(!text.trimmed().isEmpty() && !unfitEn.match(text).hasMatch(), qPrintable(where + ": " + text));
        };

        // Readings: the catalogue the server loaded holds the numbered pinyin its voices read.
        QFile file(QStringLiteral(MINGTU_BOOK_CATALOGUE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QString, QJsonObject> catalogue;
        for (const auto &b : QJsonDocument::fromJson(file.readAll()).object().value("books").toArray()) catalogue.insert(b.toObject().value("id").toString(), b.toObject());

        // Polyphones and tone changes in the contexts the books use: context, character index, reading.
        struct Rule {
            QString context;
            int index;
            QString reading;
        };
        static const QList<Rule> rules{{"数数", 0, "shu3"}, {"数数", 1, "shu4"}, {"数一数", 0, "shu3"}, {"种子", 0, "zhong3"}, {"种下", 0, "zhong4"},
                                       {"长大", 0, "zhang3"}, {"长出", 0, "zhang3"}, {"睡着", 1, "zhao2"}, {"照着", 1, "zhe5"}, {"笑着", 1, "zhe5"},
                                       {"还有", 0, "hai2"}, {"高兴", 1, "xing4"}, {"能干", 1, "gan4"}, {"得饱", 0, "de5"}, {"朋友", 1, "you5"},
                                       {"和", 0, "he2"}, {"了", 0, "le5"}, {"好看", 0, "hao3"}, {"地", 0, "di4"}, {"只", 0, "zhi1"}, {"一头", 1, "tou2"}, {"六头", 1, "tou2"}, {"石头", 1, "tou5"},
                                       {"都", 0, "dou1"}, {"的", 0, "de5"}, {"着", 0, "zhe5"}, {"一二三", 0, "yi1"}};
        auto checkReading = [&](const QString &text, const QString &speech, const QStringList &highlights, const QString &where) {
            const QStringList chars = hanOf(text);
            const QStringList sy = syllablesOf(speech);
            QVERIFY2(chars.size() == sy.size(), qPrintable(where + ": " + text + " / " + speech));
            static const QRegularExpression syllable("^[a-zü]+[1-5]$");
            for (const QString &x : sy) QVERIFY2(syllable.match(x).hasMatch(), qPrintable(where + ": " + x));
            const QString joined = chars.join(QString());
            for (const Rule &r : rules) {
                for (qsizetype at = joined.indexOf(r.context); at >= 0; at = joined.indexOf(r.context, at + 1)) {
                    const qsizetype i = at + r.index;
                    // 着 of 睡着 is read zháo: the general rule for 着 gives way to the word.
                    if (r.context == "着" && i > 0 && joined[i - 1] == QChar(0x7761)) continue;
                    QVERIFY2(sy[i] == r.reading, qPrintable(where + ": " + r.context + " read " + sy[i]));
                }
            }
            // 一 and 不 change their tone before another syllable: second tone before a fourth, else fourth (一 only).
            static const QString counting = QStringLiteral("一二三四五六七八九十");
            for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
                // Not in counting (一二三) nor between a doubled verb (数一数, neutral).
                const bool doubled = i > 0 && chars[i - 1] == chars[i + 1] && (i < 2 || chars[i - 2] != "一");
                if (chars[i] == "一" && doubled) {
                    QVERIFY2(sy[i] == "yi5", qPrintable(where + ": " + chars[i - 1] + "一" + chars[i + 1] + " read " + sy[i]));
                    continue;
                }
                const bool yi = chars[i] == "一" && !counting.contains(chars[i + 1]);
                const bool bu = chars[i] == "不";
                if (!yi && !bu) continue;
                const bool fourth = sy[i + 1].endsWith('4');
                const QString want = yi ? (fourth ? "yi2" : "yi4") : (fourth ? "bu2" : "bu4");
                QVERIFY2(sy[i] == want, qPrintable(where + ": " + chars[i] + chars[i + 1] + " read " + sy[i]));
            }
            // A highlighted character plays the curriculum's voice, so its reading here must be that one.
            for (const QString &h : highlights) {
                if (!curriculumReading.contains(h)) {
                    const Reply c = s.get("/characters/char/" + QUrl::toPercentEncoding(h).toStdString(), a.token);
                    QVERIFY2(c.accepted(), qPrintable(where + ": " + h));
                    curriculumReading.insert(h, numbered(c.obj().value("pinyin").toString()));
                }
                for (qsizetype i = 0; i < chars.size(); ++i) {
                    if (chars[i] != h) continue;
                    const QString own = curriculumReading.value(h);
                    // Allowed besides: the tone changes of 一 and 不, and the neutral tone of a doubled syllable (妈妈)…
                    const bool sandhi = (h == "一" || h == "不") && sy[i].chopped(1) == own.chopped(1);
                    // …or the light tone of a word the dictionary reads light there (早上 zǎo shang).
                    const auto lightIn = [&](const QString &word) {
                        const SpeechDictionary &d = speechDictionary();
                        QList<QStringList> readings = d.words.value(word);
                        if (d.phrases.contains(word)) readings = {d.phrases.value(word)};
                        return std::any_of(readings.begin(), readings.end(), [](const QStringList &r) { return r.size() == 2 && r[1].endsWith('5'); });
                    };
                    const bool neutral = sy[i].endsWith('5') && i > 0 && (chars[i - 1] == h || lightIn(chars[i - 1] + h)) && sy[i].chopped(1) == own.chopped(1);
                    QVERIFY2(sy[i] == own || sandhi || neutral, qPrintable(where + ": highlighted " + h + " read " + sy[i] + ", curriculum " + own));
                }
            }
        };

        const Reply shelf = s.get("/books", a.token);
        QVERIFY2(shelf.accepted(), shelf.raw.c_str());
        const QJsonArray list = shelf.obj().value("list").toArray();
        QVERIFY(list.size() >= 12);
        QCOMPARE(catalogue.size(), list.size());
        QHash<QString, QString> introEnds;  // last sentence of an introduction -> its book
        for (const auto &card : list) {
            const QString id = card.toObject().value("id").toString();
            const Reply r = s.get("/books/" + id.toStdString(), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            const QJsonObject book = r.obj();
            const QJsonObject source = catalogue.value(id);
            QVERIFY2(!source.isEmpty(), qPrintable(id));
            checkText(book.value("title").toString(), id);
            checkText(book.value("subtitle").toString(), id);
            checkEnglish(book.value("titleEn").toString(), id);
            checkText(source.value("introText").toString(), id + " intro");
            // Each introduction ends with a sentence of its own.
            static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[。！？])"));
            const QStringList introSentences = source.value("introText").toString().split(sentenceEnd, Qt::SkipEmptyParts);
            QVERIFY2(!introSentences.isEmpty() && !introEnds.contains(introSentences.last()),
                     qPrintable(id + ": the introduction ends like " + introEnds.value(introSentences.value(introSentences.size() - 1))));
            introEnds.insert(introSentences.last(), id);
            checkReading(source.value("introText").toString(), source.value("introSpeech").toString(), {}, id + " intro");
            const QJsonArray pages = book.value("pages").toArray();
            const QJsonArray sourcePages = source.value("pages").toArray();
            QCOMPARE(pages.size(), sourcePages.size());
            QVERIFY2(pages.size() >= 6 && pages.size() <= 10, qPrintable(id));
            for (qsizetype p = 0; p < pages.size(); ++p) {
                const QJsonArray sentences = pages[p].toObject().value("sentences").toArray();
                const QJsonArray sourceSentences = sourcePages[p].toObject().value("sentences").toArray();
                QCOMPARE(sentences.size(), sourceSentences.size());
                for (qsizetype k = 0; k < sentences.size(); ++k) {
                    const QJsonObject sentence = sentences[k].toObject();
                    const QString where = QStringLiteral("%1 p%2").arg(id).arg(p + 1);
                    const QString text = sentence.value("text").toString();
                    QCOMPARE(sourceSentences[k].toObject().value("text").toString(), text);
                    checkText(text, where);
                    QVERIFY2(hanOf(text).size() <= 20, qPrintable(where + ": a short sentence"));
                    checkEnglish(sentence.value("textEn").toString(), where);
                    QStringList highlights;
                    for (const auto &h : sentence.value("highlightChars").toArray()) highlights << h.toString();
                    checkReading(text, sourceSentences[k].toObject().value("speech").toString(), highlights, where);
                }
            }
        }
    }
};

// Needs no display, as the server and file checks open no window.
QTEST_GUILESS_MAIN(ServerContent)
#include "tst_server_content.moc"
