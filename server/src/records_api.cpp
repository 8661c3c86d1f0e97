// The four record endpoints: learning, daily-task completion, game and reading records, each idempotent by (endpoint, child, eventId).
#include "api_core.h"

#include "learning.h"

namespace mingtu {

namespace {

using namespace api;

// Stores what a child did: answers, completed tasks, games and books. Each handler validates the
// body, opens a transaction for the child, looks for the event id, writes its rows, registers the
// event and commits, so a repeated event writes nothing twice. An answer also moves the
// character's SM-2 progress and, for a first learning, the daily plan; a completed task changes
// the plan alone, while games and books just add a row. These strings are part of the event key,
// so changing one would make earlier events look new.
const char kLearnEndpoint[] = "characters/learn";
const char kCompleteEndpoint[] = "daily-plans/complete";
const char kGameEndpoint[] = "games/record";
const char kBookEndpoint[] = "books/read";

// Both the first reply and a repeated one are built here from the stored event, so stars and next
// review stay the same. The plan is the one passed in, which on a repeat may have moved on;
// reviews have none.
QJsonObject learnReply(const QJsonObject &stored, const std::optional<Plan> &plan) {
    QJsonObject data{{QStringLiteral("earnedStars"), stored.value(QStringLiteral("earnedStars"))},
                     {QStringLiteral("nextReview"), stored.value(QStringLiteral("nextReview"))}};
    if (plan) data.insert(QStringLiteral("dailyPlan"), plan->json);
    return data;
}

// Notes an answer of a first learning on a plan: a correct one completes the character; both update its progress entry.
void notePlanAnswer(Plan &p, int charId, bool correct, const Progress &prog) {
    QList<int> news = intList(p.json.value(QStringLiteral("completedNewCharIds")));
    // The check keeps each id in the list once, however often the character is answered correctly.
    if (correct && !news.contains(charId)) {
        news << charId;
        p.json.insert(QStringLiteral("completedNewCharIds"), toArray(news));
    }
    QJsonArray progress = p.json.value(QStringLiteral("characterProgress")).toArray();
    for (qsizetype i = 0; i < progress.size(); ++i) {
        QJsonObject e = progress[i].toObject();
        if (e.value(QStringLiteral("charId")).toInt() != charId) continue;
        const QString key = correct ? QStringLiteral("todayCorrectCount") : QStringLiteral("todayWrongCount");
        // A missing count reads as 0, so the first answer sets it to 1.
        e.insert(key, e.value(key).toInt() + 1);
        e.insert(QStringLiteral("lastResult"), prog.lastResult);
        if (prog.nextReview) e.insert(QStringLiteral("nextReview"), isoUtc(*prog.nextReview));
        // e is a copy, as Qt's JSON values are, so it must be written back here and the array put
        // back into the plan below.
        progress[i] = e;
    }
    p.json.insert(QStringLiteral("characterProgress"), progress);
    // Comes after the list of completed characters is updated, because task completion is derived
    // from it.
    refreshCompletedTasks(p);
}

// The progress, plan, record row, day totals and event share one transaction with a single commit
// at the end, so they take effect together.
void recordLearning(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    const int64_t duration = b.requireInt("durationSeconds", 0, 86400);
    const bool isReview = b.requireBool("isReview");
    const int64_t charId = b.requireInt("charId", INT64_MIN, INT64_MAX);
    const bool correct = b.requireBool("isCorrect");
    const int quality = static_cast<int>(b.requireInt("quality", 0, 5));
    QString planId, taskId, curriculumVersion, contentVersion;
    int64_t expectedVersion = 0;
    // A review belongs to no plan, so these fields are demanded for a first learning alone.
    if (!isReview) {
        planId = b.requireText("planId");
        taskId = b.requireText("taskId");
        expectedVersion = b.requireInt("expectedPlanVersion", 1, INT64_MAX);
        curriculumVersion = b.requireText("curriculumVersion");
        contentVersion = b.requireText("contentVersion");
    }
    if (!content().byId(charId)) unprocessable(QStringLiteral("没有这个汉字"));
    const int cid = static_cast<int>(charId);

    Db &d = db();
    Transaction tx(d, childScope(h.child));
    // Looked up before the plan checks, so a repeated event still gets its answer after the plan
    // or curriculum version has changed.
    if (const auto stored = appliedEvent(kLearnEndpoint, h.child, h.eventId)) {
        std::optional<Plan> plan;
        const QString storedPlan = stored->value(QStringLiteral("planId")).toString();
        if (!storedPlan.isEmpty()) plan = loadPlanById(storedPlan);
        tx.commit();
        ok(res, learnReply(*stored, plan));
        return;
    }
    std::optional<Plan> plan;
    if (!isReview) {
        plan = loadPlanById(planId);
        // Another child's plan gets the same answer as a missing one, so the reply does not reveal
        // that it exists.
        if (!plan || plan->childId != h.child) unprocessable(QStringLiteral("学习计划不存在"));
        if (plan->json.value(QStringLiteral("curriculumVersion")).toString() != curriculumVersion ||
            plan->json.value(QStringLiteral("contentVersion")).toString() != contentVersion)
            throw ApiError(409, "CURRICULUM_VERSION_MISMATCH", QStringLiteral("课程版本已更新，请重新打开课程"));
        // An older version is accepted, because each recorded answer raises the plan's version and
        // a client may send several in a row. With the plan at 5, a record expecting 3 passes and
        // one expecting 6 is refused.
        if (expectedVersion > plan->version()) unprocessable(QStringLiteral("学习计划版本无效"));
        const QJsonObject task = findTask(*plan, taskId);
        if (task.value(QStringLiteral("type")).toString() != QLatin1String("learn") ||
            !intList(task.value(QStringLiteral("charIds"))).contains(cid))
            unprocessable(QStringLiteral("这个汉字不在今天的学习任务中"));
    }

    // A character without stored progress starts from the defaults: ef 2.5 and no repetitions.
    Progress prog = loadOneProgress(h.child, cid).value_or(Progress{});
    // Uses the time of the answer rather than of its arrival, so a late record is scheduled from
    // when the child answered.
    applyAnswer(prog, correct, quality, occurredAt);
    saveProgress(h.child, cid, prog);

    int stars = 0;
    if (plan) {
        // Must be worked out before notePlanAnswer adds the id to this list; afterwards the
        // character would look completed and no star would be given.
        const bool firstCorrect = correct && !intList(plan->json.value(QStringLiteral("completedNewCharIds"))).contains(cid);
        stars = firstCorrect ? 1 : 0;
        notePlanAnswer(*plan, cid, correct, prog);
        // Saved after a wrong answer too, since its count and last result have changed the plan.
        savePlanRaised(*plan);
        // A late record of a past plan also counts for today's plan when today teaches the same character.
        if (correct) {
            const QString today = dayOf(nowMs());
            // Without this test, an answer for today's plan would be noted on it twice.
            if (plan->day != today) {
                // Loads today's plan if there is one and does not create it. The second plan adds
                // no star, and the reply still carries the plan named in the request.
                if (auto todays = loadPlanByDay(h.child, today)) {
                    const QJsonObject learn = findTask(*todays, QStringLiteral("learn"));
                    if (intList(learn.value(QStringLiteral("charIds"))).contains(cid) &&
                        !intList(todays->json.value(QStringLiteral("completedNewCharIds"))).contains(cid)) {
                        notePlanAnswer(*todays, cid, true, prog);
                        savePlanRaised(*todays);
                    }
                }
            }
        }
    } else {
        // Each correct review earns a star, with no once-per-character test as for first
        // learnings.
        stars = correct ? 1 : 0;
    }

    {
        Stmt s = d.prepare(
            "INSERT INTO learning_records(child_id, char_id, event_id, occurred_at, day, duration_seconds, is_review, is_correct, "
            "quality, plan_id, earned_stars) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, h.child).bind(2, cid).bind(3, h.eventId).bind(4, occurredAt).bind(5, dayOf(occurredAt)).bind(6, duration)
            .bind(7, isReview ? 1 : 0).bind(8, correct ? 1 : 0).bind(9, quality);
        if (plan) s.bind(10, planId); else s.bindNull(10);
        s.bind(11, stars).run();
    }
    {
        // Adds to the day's row or creates it. A correct answer of 20 seconds worth one star, then
        // a wrong one of 15, gives stars 1, answers 2, correct 1 and seconds 35. The sums rely on
        // the event check above to keep repeats out.
        Stmt s = d.prepare(
            "INSERT INTO learning_days(child_id, day, stars, answers, correct, seconds, reviews) VALUES(?, ?, ?, 1, ?, ?, ?) "
            "ON CONFLICT(child_id, day) DO UPDATE SET stars = learning_days.stars + excluded.stars, answers = learning_days.answers + 1, "
            "correct = learning_days.correct + excluded.correct, seconds = learning_days.seconds + excluded.seconds, "
            "reviews = learning_days.reviews + excluded.reviews");
        s.bind(1, h.child).bind(2, dayOf(occurredAt)).bind(3, stars).bind(4, correct ? 1 : 0).bind(5, duration).bind(6, isReview ? 1 : 0).run();
    }
    // Holds what a repeated event needs for its reply. nextReview is dereferenced without a test,
    // so applyAnswer must leave it set for right and wrong answers alike.
    QJsonObject stored{{QStringLiteral("earnedStars"), stars}, {QStringLiteral("nextReview"), isoUtc(*prog.nextReview)}};
    if (plan) stored.insert(QStringLiteral("planId"), planId);
    registerEvent(kLearnEndpoint, h.child, h.eventId, stored);
    tx.commit();
    ok(res, learnReply(stored, plan));
}

// Merges the reported characters into the plan's completed list. It touches neither SM-2 progress
// nor stars; those come from the learning records.
void completeTask(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const QString planId = b.requireText("planId");
    const QString taskId = b.requireText("taskId");
    const int64_t version = b.requireInt("version", 1, INT64_MAX);
    const QJsonArray rawIds = b.requireArray("completedCharIds");
    QList<int> ids;
    for (const auto &v : rawIds) {
        const auto id = jsonInt(v);
        if (!id) badRequest(QStringLiteral("completedCharIds 必须是整数数组"));
        // The range test comes before the casts to int below, so they cannot change the id.
        if (*id < 1 || *id > 1500) unprocessable(QStringLiteral("completedCharIds 含无效汉字ID"));
        // Drops duplicates and keeps the order: 7, 7, 9 becomes 7, 9.
        if (!ids.contains(static_cast<int>(*id))) ids << static_cast<int>(*id);
    }
    if (ids.isEmpty()) unprocessable(QStringLiteral("completedCharIds 不能为空"));

    Db &d = db();
    Transaction tx(d, childScope(h.child));
    // Loaded before the event check because a repeated event is answered with the plan as it
    // stands now.
    std::optional<Plan> plan = loadPlanById(planId);
    if (!plan || plan->childId != h.child) unprocessable(QStringLiteral("学习计划不存在"));
    // Must precede the version check: the first request raised the version, so its repeat would
    // otherwise be refused as outdated.
    if (appliedEvent(kCompleteEndpoint, h.child, h.eventId)) {
        tx.commit();
        ok(res, plan->json);
        return;
    }
    const QJsonObject task = findTask(*plan, taskId);
    if (task.isEmpty()) unprocessable(QStringLiteral("学习计划中没有这个任务"));
    const QList<int> taskIds = intList(task.value(QStringLiteral("charIds")));
    // One id from outside the task refuses the whole request, before anything is written.
    for (int id : ids)
        if (!taskIds.contains(id)) unprocessable(QStringLiteral("这个汉字不在该任务中"));
    if (version > plan->version()) unprocessable(QStringLiteral("学习计划版本无效"));
    // An outdated version is refused for today's plan alone; a late completion of a past day's
    // plan is still taken. With today's plan at 4, a request with 3 gets the 409 and one with 4
    // goes on.
    const bool current = plan->day == dayOf(nowMs());
    if (version < plan->version() && current)
        throw ApiError(409, "DAILY_PLAN_VERSION_AHEAD", QStringLiteral("今日计划已更新，正在同步最新版本"));

    // Every task type other than learn is counted in the review list.
    const QString key = task.value(QStringLiteral("type")).toString() == QLatin1String("learn")
                            ? QStringLiteral("completedNewCharIds") : QStringLiteral("completedReviewCharIds");
    QList<int> done = intList(plan->json.value(key));
    const qsizetype before = done.size();
    for (int id : ids)
        if (!done.contains(id)) done << id;
    // Ids are only appended, so comparing sizes is enough to detect a change. When nothing is new
    // the version stays, and other clients' copies do not become outdated.
    if (done.size() != before) {
        plan->json.insert(key, toArray(done));
        refreshCompletedTasks(*plan);
        savePlanRaised(*plan);
    }
    // Registered even when the plan did not change, so a repeat takes the short path above.
    registerEvent(kCompleteEndpoint, h.child, h.eventId, QJsonObject{{QStringLiteral("planId"), planId}});
    tx.commit();
    ok(res, plan->json);
}

void recordGame(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    // Trimmed before the checks, so blanks alone count as empty. The limit of 64 is in UTF-16
    // units, as QString counts them.
    const QString gameId = b.requireText("gameId").trimmed();
    if (gameId.isEmpty() || gameId.size() > 64) unprocessable(QStringLiteral("游戏ID无效"));
    const int64_t score = b.requireInt("score", 0, 1000000);
    const int64_t correct = b.requireInt("correct", 0, 1000000);
    const int64_t total = b.requireInt("total", 0, 1000000);
    const int64_t duration = b.requireInt("duration", 0, 86400);
    Db &d = db();
    Transaction tx(d, childScope(h.child));
    // A repeated event skips the insert and gets the same null reply, so the client need not tell
    // the two cases apart.
    if (!appliedEvent(kGameEndpoint, h.child, h.eventId)) {
        Stmt s = d.prepare(
            "INSERT INTO game_records(child_id, event_id, occurred_at, day, game_id, score, correct, total, duration) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, h.child).bind(2, h.eventId).bind(3, occurredAt).bind(4, dayOf(occurredAt)).bind(5, gameId).bind(6, score)
            .bind(7, correct).bind(8, total).bind(9, duration).run();
        registerEvent(kGameEndpoint, h.child, h.eventId, {});
    }
    tx.commit();
    ok(res, QJsonValue(QJsonValue::Null));
}

void recordBook(const Request &req, Response &res) {
    const Body b(req.body);
    const RecordHead h = recordHead(req, b);
    const int64_t occurredAt = occurredAtOf(b);
    const QString bookId = b.requireText("bookId").trimmed();
    if (bookId.isEmpty() || bookId.size() > 64) unprocessable(QStringLiteral("绘本ID无效"));
    const bool completed = b.requireBool("completed");
    Db &d = db();
    Transaction tx(d, childScope(h.child));
    if (!appliedEvent(kBookEndpoint, h.child, h.eventId)) {
        Stmt s = d.prepare("INSERT INTO book_records(child_id, event_id, occurred_at, day, book_id, completed) VALUES(?, ?, ?, ?, ?, ?)");
        // The day is derived from when the book was read, so a record sent later still counts for
        // that day.
        s.bind(1, h.child).bind(2, h.eventId).bind(3, occurredAt).bind(4, dayOf(occurredAt)).bind(5, bookId).bind(6, completed ? 1 : 0).run();
        // The stored reply is empty because a repeat needs nothing from it; the registered key
        // alone stops a second row.
        registerEvent(kBookEndpoint, h.child, h.eventId, {});
    }
    tx.commit();
    ok(res, QJsonValue(QJsonValue::Null));
}

// The paths end like the endpoint keys above but are separate strings, so a path can change
// without touching the keys of stored events.
const Resource kRoutes("records", [] {
    route("POST", "/api/v1/characters/learn", recordLearning);
    route("POST", "/api/v1/daily-plans/complete", completeTask);
    route("POST", "/api/v1/games/record", recordGame);
    route("POST", "/api/v1/books/read", recordBook);
});

}  // namespace

}  // namespace mingtu
