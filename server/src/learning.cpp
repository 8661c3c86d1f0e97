/*
 * Keeps a spaced-repetition record per child and character and builds the stored plan of the day
 * from it. Loading turns rows into Progress values, applyAnswer changes one in memory for a single
 * answer, and saveProgress writes it back. The lesson and state queries work on a ProgressMap
 * already loaded, so they reflect the moment of loading. A plan is a JSON document in the plans
 * table: currentPlan finds or creates it, and a change to its completed ids takes
 * refreshCompletedTasks and then savePlanRaised to be stored.
 */
#include "learning.h"

#include "util.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mingtu {

namespace {

// first is the column of ef; the other seven must follow in this order. loadProgress passes 1
// because char_id comes first there. NULL times stay empty optionals.
Progress readProgressRow(Stmt &s, int first) {
    Progress p;
    p.ef = s.f64(first);
    p.repetitions = static_cast<int>(s.i64(first + 1));
    p.interval = static_cast<int>(s.i64(first + 2));
    if (!s.isNull(first + 3)) p.nextReview = s.i64(first + 3);
    if (!s.isNull(first + 4)) p.firstLearned = s.i64(first + 4);
    p.correct = static_cast<int>(s.i64(first + 5));
    p.wrong = static_cast<int>(s.i64(first + 6));
    p.lastResult = s.text(first + 7);
    return p;
}

// The day's counters start at zero whatever the record says; only nextReview is carried over from
// it.
QJsonObject progressEntry(int id, const ProgressMap &m) {
    QJsonObject e{{QStringLiteral("charId"), id},
                  {QStringLiteral("todayCorrectCount"), 0},
                  {QStringLiteral("todayWrongCount"), 0},
                  {QStringLiteral("lastResult"), QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("nextReview"), QJsonValue(QJsonValue::Null)}};
    const auto it = m.find(id);
    if (it != m.end() && it->second.nextReview) e.insert(QStringLiteral("nextReview"), isoUtc(*it->second.nextReview));
    return e;
}

// Needs the caller's transaction: it reads progress and inserts the row but doesn't commit. A
// second plan for the same child and day would get the same planId.
Plan createPlan(int64_t child, const QString &day, int64_t now) {
    const Content &ct = content();
    const ProgressMap m = loadProgress(child);
    const int open = firstOpenLesson(m);
    // With the curriculum done, open is -1 and the last lesson stands in. Its characters are all
    // learned, so its learn task starts out completed.
    const LessonInfo &course = ct.lessons()[static_cast<size_t>(open >= 0 ? open : Content::kLessonCount - 1)];
    QList<int> learnIds(course.ids.begin(), course.ids.end());
    QList<int> completedNew;
    // A lesson may have been begun on an earlier day. With one of three characters learned, the
    // task still lists three and remainingOfTask gives two.
    for (int id : learnIds)
        if (isLearned(m, id)) completedNew << id;

    // Review: up to 5 due characters, oldest first; one due character is padded with a recent one.
    std::vector<std::pair<int64_t, int>> due, recent;
    for (const auto &[id, p] : m) {
        // Leaving out the lesson's characters keeps one from appearing in both tasks.
        if (learnIds.contains(id) || !p.learned()) continue;
        if (p.due(now)) due.emplace_back(*p.nextReview, id);
        else recent.emplace_back(-*p.firstLearned, id);
    }
    std::sort(due.begin(), due.end());
    // The times are negated, so ascending order puts the most recently learned first; equal times
    // fall back to the lower id.
    std::sort(recent.begin(), recent.end());
    QList<int> reviewIds;
    for (size_t i = 0; i < due.size() && i < 5; ++i) reviewIds << due[i].second;
    if (reviewIds.size() == 1 && !recent.empty()) reviewIds << recent.front().second;

    QJsonArray tasks;
    tasks.append(QJsonObject{{QStringLiteral("taskId"), QStringLiteral("learn")},
                             {QStringLiteral("type"), QStringLiteral("learn")},
                             {QStringLiteral("title"), QStringLiteral("学新字")},
                             {QStringLiteral("charIds"), toArray(learnIds)}});
    // One due character with no recent one to pair it gives no review task; its progress is
    // untouched, so it can come up in a later plan.
    if (reviewIds.size() >= 2)
        tasks.append(QJsonObject{{QStringLiteral("taskId"), QStringLiteral("review")},
                                 {QStringLiteral("type"), QStringLiteral("review")},
                                 {QStringLiteral("title"), QStringLiteral("复习")},
                                 {QStringLiteral("charIds"), toArray(reviewIds)}});
    QJsonArray progress;
    for (int id : learnIds) progress.append(progressEntry(id, m));

    Plan p;
    p.childId = child;
    p.day = day;
    p.json = QJsonObject{
        {QStringLiteral("planId"), QStringLiteral("plan-%1-%2").arg(child).arg(compactDay(day))},
        {QStringLiteral("childId"), static_cast<double>(child)},
        {QStringLiteral("date"), day},
        {QStringLiteral("version"), 1},
        {QStringLiteral("curriculumVersion"), ct.curriculumVersion()},
        {QStringLiteral("contentVersion"), ct.contentVersion()},
        {QStringLiteral("course"), QJsonObject{{QStringLiteral("order"), course.order()},
                                               {QStringLiteral("volume"), course.volume},
                                               {QStringLiteral("unit"), course.unit},
                                               {QStringLiteral("lesson"), course.lesson},
                                               {QStringLiteral("title"), course.title}}},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("completedTaskIds"), QJsonArray()},
        {QStringLiteral("completedNewCharIds"), toArray(completedNew)},
        {QStringLiteral("completedReviewCharIds"), QJsonArray()},
        {QStringLiteral("characterProgress"), progress},
    };
    // Must come before the insert, which stores the JSON as it stands, so that a lesson already
    // learned is saved as completed.
    refreshCompletedTasks(p);
    Stmt s = db().prepare("INSERT INTO plans(plan_id, child_id, day, version, json) VALUES(?, ?, ?, 1, ?)");
    s.bind(1, p.planId()).bind(2, child).bind(3, day).bind(4, QString::fromUtf8(compactJson(p.json))).run();
    return p;
}

// Today's plan of the child, created on first demand. The read needs no write lock.
}  // namespace

ProgressMap loadProgress(int64_t child) {
    ProgressMap m;
    Stmt s = db().prepare(
        "SELECT char_id, ef, repetitions, interval_days, next_review, first_learned_at, correct_count, wrong_count, last_result "
        "FROM progress WHERE child_id = ?");
    s.bind(1, child);
    while (s.step()) m.emplace(static_cast<int>(s.i64(0)), readProgressRow(s, 1));
    return m;
}

// No row gives nullopt rather than a default Progress, so the caller decides how a new character
// starts.
std::optional<Progress> loadOneProgress(int64_t child, int charId) {
    Stmt s = db().prepare(
        "SELECT ef, repetitions, interval_days, next_review, first_learned_at, correct_count, wrong_count, last_result "
        "FROM progress WHERE child_id = ? AND char_id = ?");
    s.bind(1, child).bind(2, charId);
    if (!s.step()) return std::nullopt;
    return readProgressRow(s, 0);
}

// Writes whole values, not increments: an existing row is overwritten, so p has to come from the
// current row or counts from another answer are lost.
void saveProgress(int64_t child, int charId, const Progress &p) {
    Stmt s = db().prepare(
        "INSERT INTO progress(child_id, char_id, ef, repetitions, interval_days, next_review, first_learned_at, "
        "correct_count, wrong_count, last_result) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(child_id, char_id) DO UPDATE SET "
        "ef = excluded.ef, repetitions = excluded.repetitions, interval_days = excluded.interval_days, next_review = excluded.next_review, "
        "first_learned_at = excluded.first_learned_at, correct_count = excluded.correct_count, wrong_count = excluded.wrong_count, "
        "last_result = excluded.last_result");
    s.bind(1, child).bind(2, charId).bind(3, p.ef).bind(4, p.repetitions).bind(5, p.interval);
    if (p.nextReview) s.bind(6, *p.nextReview); else s.bindNull(6);
    if (p.firstLearned) s.bind(7, *p.firstLearned); else s.bindNull(7);
    s.bind(8, p.correct).bind(9, p.wrong).bind(10, p.lastResult);
    s.run();
}

// One answer in the SM-2 scheme: quality 0-5, 3 and above counts as recalled.
void applyAnswer(Progress &p, bool correct, int quality, int64_t at) {
    // The correct flag alone picks the branch below; quality only moves ef.
    const int q = std::clamp(quality, 0, 5);
    if (correct) {
        // Intervals go 1 day, 6 days, then the last interval times ef: 6 * 2.5 = 15. This uses ef
        // before the present answer changes it.
        p.interval = p.repetitions == 0 ? 1 : p.repetitions == 1 ? 6 : static_cast<int>(std::lround(p.interval * p.ef));
        p.repetitions += 1;
        p.correct += 1;
        if (!p.firstLearned) p.firstLearned = at;
    } else {
        // The next right answer starts again at 1 day. firstLearned stays, so a lapse doesn't
        // erase when the character was first learned.
        p.repetitions = 0;
        p.interval = 1;
        p.wrong += 1;
    }
    // Quality 5 adds 0.1, 4 changes nothing, 3 takes 0.14 and 0 takes 0.8, so 2.5 can fall to 1.7
    // in one answer. The floor of 1.3 keeps later intervals growing.
    p.ef = std::max(1.3, p.ef + (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02)));
    p.nextReview = at + static_cast<int64_t>(p.interval) * kDayMs;
    p.lastResult = correct ? QStringLiteral("correct") : QStringLiteral("wrong");
}

// A character with a record but not yet learned is pending too, just like one without a record.
QString charState(const ProgressMap &m, int id, int64_t now) {
    const auto it = m.find(id);
    if (it == m.end() || !it->second.learned()) return QStringLiteral("pending");
    return it->second.due(now) ? QStringLiteral("review") : QStringLiteral("learned");
}

bool isLearned(const ProgressMap &m, int id) {
    const auto it = m.find(id);
    return it != m.end() && it->second.learned();
}

bool lessonCompleted(const ProgressMap &m, const LessonInfo &l) {
    return std::all_of(l.ids.begin(), l.ids.end(), [&](int id) { return isLearned(m, id); });
}

// Index of the first lesson not completed, or -1 when the whole curriculum is done.
int firstOpenLesson(const ProgressMap &m) {
    // A gap counts: with lessons 0 and 2 completed, the result is 1.
    const auto &ls = content().lessons();
    for (size_t i = 0; i < ls.size(); ++i)
        if (!lessonCompleted(m, ls[i])) return static_cast<int>(i);
    return -1;
}

QJsonObject lessonRef(const LessonInfo &l) {
    return {{QStringLiteral("volume"), l.volume}, {QStringLiteral("unit"), l.unit}, {QStringLiteral("lesson"), l.lesson}};
}

QJsonValue firstPending(const ProgressMap &m, const LessonInfo &l) {
    for (int id : l.ids)
        if (!isLearned(m, id)) return id;
    return QJsonValue(QJsonValue::Null);
}

// A missing or non-array value gives an empty list, and an entry that isn't a number becomes 0.
QList<int> intList(const QJsonValue &v) {
    QList<int> out;
    for (const auto &x : v.toArray()) out << x.toInt();
    return out;
}

QJsonArray toArray(const QList<int> &ids) {
    QJsonArray a;
    for (int id : ids) a.append(id);
    return a;
}

std::optional<Plan> loadPlanById(const QString &planId) {
    Stmt s = db().prepare("SELECT child_id, day, json FROM plans WHERE plan_id = ?");
    s.bind(1, planId);
    if (!s.step()) return std::nullopt;
    Plan p;
    p.childId = s.i64(0);
    p.day = s.text(1);
    // Text that doesn't parse gives an empty object, not a failure, so its fields then read as
    // defaults.
    p.json = QJsonDocument::fromJson(s.text(2).toUtf8()).object();
    return p;
}

std::optional<Plan> loadPlanByDay(int64_t child, const QString &day) {
    Stmt s = db().prepare("SELECT json FROM plans WHERE child_id = ? AND day = ?");
    s.bind(1, child).bind(2, day);
    if (!s.step()) return std::nullopt;
    Plan p;
    p.childId = child;
    p.day = day;
    p.json = QJsonDocument::fromJson(s.text(0).toUtf8()).object();
    return p;
}

// Stores the plan with its version raised by one.
void savePlanRaised(Plan &p) {
    // Raised before binding, so the version column and the one inside the JSON stay equal.
    p.json.insert(QStringLiteral("version"), p.version() + 1);
    Stmt s = db().prepare("UPDATE plans SET version = ?, json = ? WHERE plan_id = ?");
    s.bind(1, p.version()).bind(2, QString::fromUtf8(compactJson(p.json))).bind(3, p.planId()).run();
}

QJsonObject findTask(const Plan &p, const QString &taskId) {
    for (const auto &t : p.json.value(QStringLiteral("tasks")).toArray())
        if (t.toObject().value(QStringLiteral("taskId")).toString() == taskId) return t.toObject();
    return {};
}

// Marks tasks whose characters are all done as completed.
void refreshCompletedTasks(Plan &p) {
    const QList<int> news = intList(p.json.value(QStringLiteral("completedNewCharIds")));
    const QList<int> reviews = intList(p.json.value(QStringLiteral("completedReviewCharIds")));
    // Starts from the ids already marked, and nothing is removed, so a completed task stays
    // completed.
    QJsonArray done = p.json.value(QStringLiteral("completedTaskIds")).toArray();
    for (const auto &tv : p.json.value(QStringLiteral("tasks")).toArray()) {
        const QJsonObject t = tv.toObject();
        const QList<int> ids = intList(t.value(QStringLiteral("charIds")));
        const QList<int> &have = t.value(QStringLiteral("type")).toString() == QLatin1String("learn") ? news : reviews;
        // all_of is true for an empty list, so without the first test a task without characters
        // would count as done.
        const bool complete = !ids.isEmpty() && std::all_of(ids.begin(), ids.end(), [&](int id) { return have.contains(id); });
        const QString taskId = t.value(QStringLiteral("taskId")).toString();
        if (complete && !done.contains(taskId)) done.append(taskId);
    }
    p.json.insert(QStringLiteral("completedTaskIds"), done);
}

Plan currentPlan(int64_t child) {
    const int64_t now = nowMs();
    const QString day = dayOf(now);
    // The usual case ends here, without opening a transaction.
    if (auto p = loadPlanByDay(child, day)) return *p;
    Db &d = db();
    Transaction tx(d, childScope(child));
    if (auto p = loadPlanByDay(child, day)) return *p;  // another request made it meanwhile
    // m is loaded and the plan inserted inside the transaction, and the commit must follow, before
    // the plan is returned.
    Plan p = createPlan(child, day, now);
    tx.commit();
    return p;
}

// Keeps the task's own order. Any type other than learn is checked against the completed review
// characters, as in refreshCompletedTasks.
QList<int> remainingOfTask(const Plan &plan, const QString &type) {
    const QList<int> done = intList(plan.json.value(type == QLatin1String("learn") ? QStringLiteral("completedNewCharIds")
                                                                                  : QStringLiteral("completedReviewCharIds")));
    QList<int> out;
    for (const auto &tv : plan.json.value(QStringLiteral("tasks")).toArray()) {
        const QJsonObject t = tv.toObject();
        if (t.value(QStringLiteral("type")).toString() != type) continue;
        for (int id : intList(t.value(QStringLiteral("charIds"))))
            if (!done.contains(id)) out << id;
    }
    return out;
}

int reviewLeftToday(const Plan &plan) { return static_cast<int>(remainingOfTask(plan, QStringLiteral("review")).size()); }

}  // namespace mingtu
