/*
 * Checks the curriculum document, builds the lookup tables for its characters and lessons, and
 * keeps the database's stored copy in step with the file. Loading parses first, then moves
 * learning records and stores the new document in one transaction, and only after the commit
 * publishes the result as the global content. Without a readable file the stored document goes
 * through the same constructor. Scene names are added to the finished records afterwards, so
 * loadContent must come before nameScenes and content().
 */
#include "content.h"

#include "content_migration.h"
#include "db.h"
#include "util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <stdexcept>

namespace mingtu {

namespace {
// Null until loadContent succeeds; content() and nameScenes() dereference it without a test.
std::unique_ptr<Content> g_content;

[[noreturn]] void defect(const QString &what) { throw std::runtime_error("content defect: " + toStd(what)); }

int intOf(const QJsonObject &o, const char *key) {
    const auto v = jsonInt(o.value(QLatin1String(key)));
    if (!v) defect(QStringLiteral("member %1 is not an integer").arg(QLatin1String(key)));
    return static_cast<int>(*v);
}

// Returns the trimmed text, unlike a plain read. A member that is not a string converts to an
// empty one and so counts as missing.
QString textOf(const QJsonObject &o, const char *key) {
    const QString s = o.value(QLatin1String(key)).toString().trimmed();
    if (s.isEmpty()) defect(QStringLiteral("member %1 is missing or blank").arg(QLatin1String(key)));
    return s;
}
}  // namespace

// Lessons are read before characters, because each character enters its id into its lesson.
// Whether every lesson was named is settled only at the end, when the titles go into the records.
Content::Content(const QByteArray &document) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &err);
    // Also catches text that does not parse, since the document is then null and holds no object.
    if (!doc.isObject()) defect(QStringLiteral("not a JSON object"));
    const QJsonObject root = doc.object();
    curriculumVersion_ = textOf(root, "curriculumVersion");
    contentVersion_ = textOf(root, "contentVersion");

    const QJsonArray chars = root.value(QLatin1String("characters")).toArray();
    // 5 volumes x 10 units x 10 lessons give 500 lessons, and 3 characters each make 1500. The
    // exact count matters again at the duplicate check below.
    if (chars.size() != kLessonCount * kPerLesson) defect(QStringLiteral("expected 1500 characters"));
    chars_.resize(static_cast<size_t>(chars.size()));
    lessons_.resize(kLessonCount);
    for (const auto &lv : root.value(QLatin1String("lessons")).toArray()) {
        const QJsonObject l = lv.toObject();
        const int v = intOf(l, "volume"), u = intOf(l, "unit"), n = intOf(l, "lesson");
        if (v < 1 || v > kVolumes || u < 1 || u > kUnits || n < 1 || n > kLessons) defect(QStringLiteral("lesson out of range"));
        // The range check above keeps the index inside the table: 1/1/1 gives 0 and 5/10/10 gives
        // 499.
        LessonInfo &li = lessons_[static_cast<size_t>(lessonIndex(v, u, n))];
        li.volume = v;
        li.unit = u;
        li.lesson = n;
        li.title = textOf(l, "title");
    }
    for (const auto &cv : chars) {
        const QJsonObject c = cv.toObject();
        CharInfo info;
        info.id = intOf(c, "id");
        info.order = intOf(c, "curriculumOrder");
        info.volume = intOf(c, "volume");
        info.unit = intOf(c, "unit");
        info.lesson = intOf(c, "lesson");
        // The id is the curriculum order, and the order follows from the lesson position.
        if (info.id != info.order || info.id < 1 || info.id > 1500) defect(QStringLiteral("bad id %1").arg(info.id));
        // For volume 2, unit 3, lesson 4 the index is 100 + 20 + 3 = 123, and its characters have
        // orders 370 to 372: (370 - 1) / 3 and (372 - 1) / 3 both give 123. The bounds test also
        // protects the access to lessons_ further down.
        const int li = lessonIndex(info.volume, info.unit, info.lesson);
        if (li < 0 || li >= kLessonCount || (info.order - 1) / 3 != li) defect(QStringLiteral("order of %1 does not match its lesson").arg(info.id));
        info.ch = textOf(c, "char");
        info.pinyin = textOf(c, "pinyin");
        const QJsonArray words = c.value(QLatin1String("words")).toArray();
        // Two is the minimum because every record names two word voices, audioWord0 and
        // audioWord1; the speech texts are held to the same minimum below.
        if (words.size() < 2) defect(QStringLiteral("%1 has fewer than two words").arg(info.ch));
        const QJsonObject speech = c.value(QLatin1String("speech")).toObject();
        info.speechChar = textOf(speech, "char");
        info.speechZiLi = textOf(speech, "ziLi");
        info.speechSentence = textOf(speech, "sentence");
        for (const auto &w : speech.value(QLatin1String("words")).toArray()) info.speechWords << w.toString();
        if (info.speechWords.size() < 2) defect(QStringLiteral("%1 lacks word speech").arg(info.ch));

        // The audio addresses are built from the id, so a curriculum that renumbers a character
        // also changes the addresses of its voices.
        const QString id = QString::number(info.id);
        QJsonObject r;
        r.insert(QStringLiteral("id"), info.id);
        r.insert(QStringLiteral("char"), info.ch);
        r.insert(QStringLiteral("pinyin"), info.pinyin);
        r.insert(QStringLiteral("stage"), info.volume);
        r.insert(QStringLiteral("theme"), textOf(c, "theme"));
        r.insert(QStringLiteral("strokes"), intOf(c, "strokes"));
        r.insert(QStringLiteral("radical"), textOf(c, "radical"));
        r.insert(QStringLiteral("ziLi"), textOf(c, "ziLi"));
        r.insert(QStringLiteral("words"), words);
        r.insert(QStringLiteral("sentence"), textOf(c, "sentence"));
        r.insert(QStringLiteral("audioChar"), QStringLiteral("audio/char/%1.mp3").arg(id));
        r.insert(QStringLiteral("audioZili"), QStringLiteral("audio/zili/%1.mp3").arg(id));
        r.insert(QStringLiteral("audioSentence"), QStringLiteral("audio/sentence/%1.mp3").arg(id));
        r.insert(QStringLiteral("audioWord0"), QStringLiteral("audio/word/%1_0.mp3").arg(id));
        r.insert(QStringLiteral("audioWord1"), QStringLiteral("audio/word/%1_1.mp3").arg(id));
        r.insert(QStringLiteral("volume"), info.volume);
        r.insert(QStringLiteral("unit"), info.unit);
        r.insert(QStringLiteral("lesson"), info.lesson);
        r.insert(QStringLiteral("curriculumOrder"), info.order);
        info.record = r;

        CharInfo &slot = chars_[static_cast<size_t>(info.id - 1)];
        // Id 0 marks a slot not yet filled. With exactly 1500 entries, ids within 1 to 1500 and no
        // repeats, every slot ends up filled, so byId needs no test for gaps.
        if (slot.id != 0) defect(QStringLiteral("duplicate id %1").arg(info.id));
        if (byChar_.contains(info.ch)) defect(QStringLiteral("duplicate character %1").arg(info.ch));
        byChar_.insert(info.ch, info.id);
        LessonInfo &lesson = lessons_[static_cast<size_t>(li)];
        // Places the id by its position in the lesson: order 371 gives (371 - 1) % 3 = 1, the
        // middle of the three.
        lesson.ids[static_cast<size_t>((info.order - 1) % 3)] = info.id;
        // Moved last, since the lines above still read `info`.
        slot = std::move(info);
    }
    // Volume 0 is the default and shows that no entry of the document named this lesson.
    for (const auto &l : lessons_)
        if (l.volume == 0 || l.title.isEmpty()) defect(QStringLiteral("a lesson lacks its title"));
    for (auto &c : chars_) c.record.insert(QStringLiteral("lessonTitle"), lessonOf(c).title);
}

// The range is tested on the 64-bit value before the cast, so an id from a request can be passed
// in as it is; anything outside gives nullptr.
const CharInfo *Content::byId(int64_t id) const {
    if (id < 1 || id > static_cast<int64_t>(chars_.size())) return nullptr;
    return &chars_[static_cast<size_t>(id - 1)];
}

// The hash holds ids, not positions, hence the step down by one.
const CharInfo *Content::byChar(const QString &ch) const {
    const auto it = byChar_.constFind(ch);
    return it == byChar_.cend() ? nullptr : &chars_[static_cast<size_t>(*it - 1)];
}

// A file that opens wins over the stored copy; an empty path or a file that cannot be opened falls
// back to the database, and having neither throws.
const Content &loadContent(const std::filesystem::path &file) {
    Db &d = db();
    QByteArray document;
    QFile f(QString::fromStdString(file.string()));
    if (!file.empty() && f.open(QIODevice::ReadOnly)) {
        document = f.readAll();
        // Parsed before the transaction opens, so a defective file throws before any record or
        // stored document is touched.
        auto fresh = std::make_unique<Content>(document);
        // Covers both the moving of records and the storing of the document: records with new ids
        // must not be committed beside the old document, or the next start would move them again.
        Transaction tx(d);
        QString storedContent, storedCurriculum;
        QByteArray storedDocument;
        {
            // Without a row, as on a first start, the stored values stay empty: no records are
            // moved, and since a parsed document never has blank versions, the comparison below
            // stores it. The inner block ends this statement before the writes begin.
            Stmt s = d.prepare("SELECT curriculum_version, content_version, document FROM content WHERE id = 1");
            if (s.step()) {
                storedCurriculum = s.text(0);
                storedContent = s.text(1);
                storedDocument = s.text(2).toUtf8();
            }
        }
        // A new order gives characters new ids: the records move with their characters first.
        if (!storedCurriculum.isEmpty() && storedCurriculum != fresh->curriculumVersion())
            moveRecordsToNewCurriculum(d, storedDocument, *fresh);
        // Only the two versions are compared, not the text. A file edited under unchanged versions
        // is served in this run, but the stored copy stays as it was.
        if (storedContent != fresh->contentVersion() || storedCurriculum != fresh->curriculumVersion()) {
            Stmt s = d.prepare("INSERT INTO content(id, curriculum_version, content_version, document) VALUES(1, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                "curriculum_version = excluded.curriculum_version, content_version = excluded.content_version, document = excluded.document");
            s.bind(1, fresh->curriculumVersion()).bind(2, fresh->contentVersion()).bind(3, QString::fromUtf8(document)).run();
        }
        tx.commit();
        // Published after the commit, so a failed migration leaves the previous content in place.
        g_content = std::move(fresh);
    } else {
        Stmt s = d.prepare("SELECT document FROM content WHERE id = 1");
        if (!s.step()) throw std::runtime_error("no content file and no stored content: " + file.string());
        g_content = std::make_unique<Content>(s.text(0).toUtf8());
    }
    return *g_content;
}

const Content &content() { return *g_content; }

// Works on whole code points, so a character that takes two UTF-16 units still gives one number. 人
// (U+4EBA) becomes scenes/v1/4eba.webp, and only the first code point counts.
std::string Content::scenePath(const QString &ch) {
    const QList<uint> points = ch.toUcs4();
    return "scenes/v1/" + (points.isEmpty() ? std::string() : QString::number(points.first(), 16).toStdString()) + ".webp";
}

// Records without a picture simply lack the "scene" member. This writes into records that callers
// of byId and byChar also read, so it belongs to start-up, before requests are answered.
void Content::nameScenes(const std::function<bool(const std::string &path)> &exists) {
    for (CharInfo &c : chars_) {
        const std::string path = scenePath(c.ch);
        if (exists(path)) c.record.insert(QStringLiteral("scene"), QString::fromStdString(path));
    }
}

void nameScenes(const std::function<bool(const std::string &path)> &exists) { g_content->nameScenes(exists); }

}  // namespace mingtu
