// Curriculum and characters: the volume with the child's states, character records, the learned and review lists.
#include "api_core.h"

#include "learning.h"

namespace mingtu {

namespace {

using namespace api;

// Loads the child's progress once, then walks the units and lessons of one volume and derives each
// state from that map, so the walk itself needs no further query for progress.
void curriculumVolume(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const auto volume = queryInt(req, "volume");
    if (!volume) badRequest(QStringLiteral("缺少参数 volume"));
    // Volumes count from 1. The check has to come before the loop, because the index made from the
    // volume reads the lesson list without a bounds check.
    if (*volume < 1 || *volume > Content::kVolumes) notFound(QStringLiteral("没有这一册课程"));
    const Content &ct = content();
    const ProgressMap m = loadProgress(child);
    // One moment serves the whole answer, so two characters with the same review time cannot get
    // different states.
    const int64_t now = nowMs();
    const auto &ls = ct.lessons();
    const int open = firstOpenLesson(m);

    QJsonObject out;
    out.insert(QStringLiteral("curriculumVersion"), ct.curriculumVersion());
    out.insert(QStringLiteral("contentVersion"), ct.contentVersion());
    // JSON numbers are doubles, which hold a 64-bit id exactly up to 2^53.
    out.insert(QStringLiteral("childId"), static_cast<double>(child));
    out.insert(QStringLiteral("volume"), static_cast<int>(*volume));
    QJsonArray units;
    QJsonValue volumeNext(QJsonValue::Null);
    for (int u = 1; u <= Content::kUnits; ++u) {
        QJsonArray lessons;
        for (int l = 1; l <= Content::kLessons; ++l) {
            const int idx = Content::lessonIndex(static_cast<int>(*volume), u, l);
            const LessonInfo &li = ls[static_cast<size_t>(idx)];
            const bool completed = lessonCompleted(m, li);
            // Only the lesson one index before decides, and it is taken from the whole curriculum,
            // not just this volume. Index 0 has none before it and is never locked.
            const bool locked = idx > 0 && !lessonCompleted(m, ls[static_cast<size_t>(idx - 1)]);
            int learned = 0, dueCount = 0;
            QJsonArray chars;
            for (int id : li.ids) {
                const CharInfo *ci = ct.byId(id);
                const QString state = charState(m, id, now);
                // A character due for review counts in both sums: the states "pending", "review"
                // and one other give learned 2 and dueCount 1.
                learned += state != QLatin1String("pending");
                dueCount += state == QLatin1String("review");
                QJsonObject entry{{QStringLiteral("id"), id},
                                  {QStringLiteral("char"), ci->ch},
                                  {QStringLiteral("pinyin"), ci->pinyin},
                                  {QStringLiteral("curriculumOrder"), ci->order},
                                  {QStringLiteral("state"), state}};
                if (ci->record.contains(QLatin1String("scene")))
                    entry.insert(QStringLiteral("scene"), ci->record.value(QLatin1String("scene")));
                chars.append(entry);
            }
            // Set once, at the first lesson of the walk that is not completed, even if that lesson
            // is locked. It stays null when the volume is finished.
            if (!completed && volumeNext.isNull()) volumeNext = lessonRef(li);
            QJsonObject lesson = lessonRef(li);
            lesson.insert(QStringLiteral("title"), li.title);
            lesson.insert(QStringLiteral("chars"), chars);
            lesson.insert(QStringLiteral("completed"), completed);
            lesson.insert(QStringLiteral("locked"), locked);
            lesson.insert(QStringLiteral("learnedCount"), learned);
            lesson.insert(QStringLiteral("reviewDueCount"), dueCount);
            lesson.insert(QStringLiteral("nextCharId"), !locked && !completed ? firstPending(m, li) : QJsonValue(QJsonValue::Null));
            lessons.append(lesson);
        }
        units.append(QJsonObject{{QStringLiteral("unit"), u}, {QStringLiteral("lessons"), lessons}});
    }
    out.insert(QStringLiteral("units"), units);
    // Both branches write the same two keys, so a client finds them present, with null when no
    // lesson is open.
    if (open >= 0) {
        out.insert(QStringLiteral("globalNextLesson"), lessonRef(ls[static_cast<size_t>(open)]));
        out.insert(QStringLiteral("globalNextCharId"), firstPending(m, ls[static_cast<size_t>(open)]));
    } else {
        out.insert(QStringLiteral("globalNextLesson"), QJsonValue(QJsonValue::Null));
        out.insert(QStringLiteral("globalNextCharId"), QJsonValue(QJsonValue::Null));
    }
    out.insert(QStringLiteral("volumeNextLesson"), volumeNext);
    ok(res, out);
}

// An id that cannot be parsed and an id without a character end in the same 404.
void characterById(const Request &req, Response &res, const std::smatch &m) {
    authenticate(req);
    const auto id = parseDecimal(m[1].str());
    const CharInfo *c = id ? content().byId(*id) : nullptr;
    if (!c) notFound(QStringLiteral("没有找到这个汉字"));
    ok(res, c->record);
}

void characterByText(const Request &req, Response &res, const std::smatch &m) {
    authenticate(req);
    // The connection layer has already percent-decoded the path.
    const CharInfo *c = content().byChar(fromStd(m[1].str()));
    if (!c) notFound(QStringLiteral("没有找到这个汉字"));
    ok(res, c->record);
}

void learnedList(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const int limit = limitOf(req, 1500, 1500);
    QJsonArray list;
    // char_id breaks ties between characters learned in the same millisecond, so the order and the
    // cut at the limit stay the same from call to call.
    Stmt s = db().prepare(
        "SELECT char_id, correct_count, wrong_count, first_learned_at, next_review FROM progress "
        "WHERE child_id = ? AND first_learned_at IS NOT NULL ORDER BY first_learned_at, char_id LIMIT ?");
    s.bind(1, child).bind(2, limit);
    while (s.step()) {
        const CharInfo *ci = content().byId(s.i64(0));
        // Progress can name a character that the current content lacks. Such a row is skipped
        // after LIMIT has counted it, so the list may be shorter than the limit.
        if (!ci) continue;
        // Works on a copy: the child's figures must not get into the content record that other
        // requests read.
        QJsonObject o = ci->record;
        o.insert(QStringLiteral("correctCount"), static_cast<double>(s.i64(1)));
        o.insert(QStringLiteral("wrongCount"), static_cast<double>(s.i64(2)));
        o.insert(QStringLiteral("learnedAt"), isoUtc(s.i64(3)));
        // i64() reads NULL as 0, which would show as a date in 1970, so the key is left out
        // instead.
        if (!s.isNull(4)) o.insert(QStringLiteral("nextReview"), isoUtc(s.i64(4)));
        list.append(o);
    }
    ok(res, QJsonObject{{QStringLiteral("list"), list}});
}

void reviewList(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    checkUser(c, queryInt(req, "userId"));
    const int64_t child = childFromQuery(req, c);
    const int limit = limitOf(req, 2, 50);
    QJsonArray list;
    // The longest overdue come first. A NULL next_review fails the comparison, so a character
    // without a review date is not listed.
    Stmt s = db().prepare(
        "SELECT char_id FROM progress WHERE child_id = ? AND first_learned_at IS NOT NULL AND next_review <= ? "
        "ORDER BY next_review, char_id LIMIT ?");
    s.bind(1, child).bind(2, nowMs()).bind(3, limit);
    while (s.step())
        if (const CharInfo *ci = content().byId(s.i64(0))) list.append(ci->record);
    ok(res, list);
}

// The id pattern takes digits only, so "learned" and "review" cannot be read as ids, and nine
// digits at most still fit a 32-bit int.
const Resource kRoutes("curriculum", [] {
    route("GET", "/api/v1/curriculum/lessons", curriculumVolume);
    route("GET", "/api/v1/characters/learned/list", learnedList);
    route("GET", "/api/v1/characters/review/list", reviewList);
    route("GET", "/api/v1/characters/char/([^/]+)", characterByText);
    route("GET", "/api/v1/characters/([0-9]{1,9})", characterById);
});

}  // namespace

}  // namespace mingtu
