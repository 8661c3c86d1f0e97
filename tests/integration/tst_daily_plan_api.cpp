// The daily-plan service against the scriptable HTTPS server: today's plan online and from the
// device cache, the overlay of queued records, the cache's replace rule and broken cache entries,
// task completions online and offline, and folding learning results into the plan.
#include "data/api/daily_plan_api.h"
#include "support/services_fixture.h"

#include <QJsonDocument>
#include <QTest>

using namespace mt;
using namespace mt::test;

// ScriptedReply and SyncResult are used as column types in the data tables below. QTest keeps
// column values by Qt metatype, so both are declared here at global scope, ahead of the first
// addColumn that names them.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(SyncResult)

namespace {

const QString kToday = QStringLiteral("2026-05-01");
const QString kNetwork = QStringLiteral("网络错误，请稍后重试");

// Noon is built in local time and only then converted to UTC, so the local calendar date is
// 2026-05-01 in whatever time zone the test runs. A fixed UTC instant could fall on a neighbouring
// local day and no longer agree with kToday, which the tests use as the cache date.
QDateTime middayUtc()
{
    return QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime).toUTC();
}

// Builds the payload of one queued learning record. The default expectedVersion of 2 equals the
// default version of plan(), so a caller passes another number only to make a record that belongs
// to a different version of the plan.
QJsonObject learning(int charId, bool correct, int expectedVersion = 2, bool review = false)
{
    // The event id is made from all four arguments, so records that differ in one of them stay
    // distinct in the queue. learning(3, true, 1) gives "learn-3-1-1-0", while the review
    // learning(3, true, 2, true) gives "learn-3-1-2-1".
    QJsonObject r{{"eventId", QStringLiteral("learn-%1-%2-%3-%4").arg(charId).arg(int(correct)).arg(expectedVersion).arg(int(review))},
                  {"occurredAt", "2026-05-01T04:00:00.000Z"},
                  {"durationSeconds", 5},
                  {"isReview", review},
                  {"userId", ServicesEnv::userId},
                  {"childId", ServicesEnv::childId},
                  {"charId", charId},
                  {"isCorrect", correct},
                  {"quality", correct ? 4 : 1}};
    // Only first learning is tied to a plan. A review record carries no plan, task or version
    // fields, so nothing in it can be matched against the current plan.
    if (!review) {
        r.insert("planId", "plan-1");
        r.insert("taskId", "learn");
        r.insert("expectedPlanVersion", expectedVersion);
        r.insert("curriculumVersion", "cur-1");
        r.insert("contentVersion", "content-1");
    }
    return r;
}

// Builds a queued task completion. The event id uses only the first character id, which equals the
// service's own id for a single-character completion, such as "plan-1:review:31". For several ids
// the service joins them all with commas, so the two forms would differ. The array must not be
// empty, because first() is read without a check.
QJsonObject dailyTask(const QString &taskId, QJsonArray ids, const QString &planId = QStringLiteral("plan-1"))
{
    return QJsonObject{{"eventId", planId + ":" + taskId + ":" + QString::number(ids.first().toInt())},
                       {"userId", ServicesEnv::userId},
                       {"childId", ServicesEnv::childId},
                       {"planId", planId},
                       {"taskId", taskId},
                       {"version", 2},
                       {"completedCharIds", ids}};
}

// The plan goes through the same strict fromJson as a server answer, so each call yields an equal,
// independent value with no local overlay on it.
DailyPlan plan(int version = 2)
{
    return DailyPlan::fromJson(planJson(ServicesEnv::childId, kToday, version));
}

// Returns a reference into p.tasks, so the plan has to outlive the result. A missing id ends the
// whole test run through qFatal, which does not return; that is why no value follows the loop.
const DailyPlanTask &task(const DailyPlan &p, const QString &id)
{
    for (const DailyPlanTask &t : p.tasks) {
        if (t.taskId == id)
            return t;
    }
    qFatal("no task");
}

} // namespace

// QTest runs each private slot as a test, and a slot with a _data partner once for each row of
// that table. Tests that touch the server or the storage build their own ServicesEnv. Where the
// date matters, a ScopedClock is created first, so that "today" is kToday for everything that
// follows.
class TestDailyPlanApi : public QObject {
    Q_OBJECT

private slots:
    // Checks how the offline path rebuilds the overlay from the queue. Characters are chosen so
    // that a record counted by mistake shows up: 3 appears only in records that must be ignored,
    // and 32 only in completions that must be ignored.
    void offlinePlanCarriesTheQueuedProgress()
    {
        ScopedClock clock(middayUtc());
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        // The cached copy carries an old overlay, which the queue replaces.
        await(storage.saveDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday,
                                    plan().withPendingOverlay({3}, {{3, 4}}).toJson(), false));

        // Of these ten records three should have an effect: 1 becomes pending completed, 2 gets
        // one wrong answer, and 31 becomes a completed review. The rest must leave the plan as it
        // is.
        const QList<std::pair<QString, QJsonObject>> records{
            {"learning_records", learning(1, true)},                  // counts
            {"learning_records", learning(2, false)},                 // counts as a wrong answer
            {"learning_records", learning(3, true, 2, true)},         // review: not first learning
            {"learning_records", learning(3, true, 1)},               // made against an older version
            {"learning_records", learning(3, false, 3)},              // made against another version
            {"learning_records", learning(31, true)},                 // not in the learn task
            {"daily_task_records", dailyTask("review", {31})},        // authRequired still counts
            {"daily_task_records", dailyTask("review", {32})},        // failed: does not count
            {"daily_task_records", dailyTask("review", {32}, "plan-0")}, // another plan
            {"daily_task_records", dailyTask("nope", {1})},           // no such task
        };
        // The type string only selects the storage call; it is not part of the payload.
        for (const auto &[type, payload] : records) {
            if (type == "learning_records")
                await(storage.addLearningRecord(payload));
            else
                await(storage.addDailyTaskCompletion(payload));
        }
        // This record would count if its state were not failed: it is a correct first answer for 3
        // against version 2. Its own event id lets the state update below address this record
        // alone.
        QJsonObject failedLearning = learning(3, true);
        failedLearning.insert("eventId", "failed-learning");
        await(storage.addLearningRecord(failedLearning));
        await(storage.updatePendingSyncState(ServicesEnv::userId, ServicesEnv::childId, "failed-learning", "failed"));
        // The state change finds the record by the event id that dailyTask() built. A record
        // waiting for sign-in is still progress the child has made, so 31 must remain in the plan.
        await(storage.updatePendingSyncState(ServicesEnv::userId, ServicesEnv::childId, "plan-1:review:31",
                                             "authRequired"));
        // Only the plan-1 record for 32 is marked failed. The one with id "plan-0:review:32" keeps
        // its state, so the absence of 32 later proves both exclusions: by failed state and by
        // other plan.
        await(storage.updatePendingSyncState(ServicesEnv::userId, ServicesEnv::childId, "plan-1:review:32", "failed"));
        // The size is taken after the state changes and compared once the plan has been read, so
        // the check does not depend on how many records the list above holds.
        const int queued = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size();

        DailyPlanApi api(env.offline.get(), storage);
        const DailyPlan p = await(api.getCurrent(ServicesEnv::userId));
        // The cached overlay had 3 as completed and four wrong answers for it. Neither may survive
        // here, which shows that the queue replaces the old overlay instead of being merged into
        // it.
        QCOMPARE(p.localPendingCompletedIds, (QList<qint64>{1}));
        QCOMPARE(p.localPendingWrongCounts, (QMap<qint64, int>{{2, 1}}));
        QCOMPARE(p.completedReviewCharIds, (QList<qint64>{31}));
        QCOMPARE(p.completedNewCharIds, QList<qint64>());
        // A pending correct answer takes 1 off the remaining list, but a wrong answer does not
        // finish a character, so 2 stays next to the untouched 3.
        QCOMPARE(p.remainingFor(task(p, "learn")), (QList<qint64>{2, 3}));
        // Nothing was lost by the replay that ran first.
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), queued);
        // The offline path does not write the cache.
        QCOMPARE(storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday)
                     ->value("localPendingCompletedIds"),
                 QJsonValue(QJsonArray{3}));
    }

    // Each row gives the client to use, the scripted answer and the exact message expected. Rows
    // with a server error expect the server's own text, while answers that arrive but cannot be
    // used expect a message from the client side.
    void planFailures_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("expected");

        QTest::newRow("offline without a cached plan") << true << ScriptedReply() << kNetwork;
        QTest::newRow("503 without a cached plan")
            << false << ScriptedReply::envelope(503, false, {}, "INTERNAL_ERROR", "服务繁忙") << "服务繁忙";
        QTest::newRow("404") << false << ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "没有计划") << "没有计划";
        QTest::newRow("accepted, data not an object") << false << ScriptedReply::ok(QJsonArray{}) << "今日任务加载失败";
        QTest::newRow("another child's plan") << false << ScriptedReply::ok(planJson(8, kToday))
                                              << "服务器返回了其他孩子的今日计划";
        // The course claims order 4 while its position is volume 1, unit 1, lesson 1. The reader's
        // specific message about the order must reach the caller instead of being replaced by the
        // general loading error.
        QJsonObject badCourse = planJson(ServicesEnv::childId, kToday);
        badCourse.insert("course", QJsonObject{{"order", 4}, {"volume", 1}, {"unit", 1}, {"lesson", 1}, {"title", "x"}});
        QTest::newRow("format error passes") << false << ScriptedReply::ok(badCourse) << "今日课次序号不一致";
    }

    void planFailures()
    {
        QFETCH(bool, offline);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, expected);

        ScopedClock clock(middayUtc());
        ServicesEnv env;
        env.routes->set("GET", "/daily-plans/current", reply);
        DailyPlanApi api(offline ? env.offline.get() : env.client.get(), env.storage());
        // errorOf runs the call and returns the text of its error, so a call that unexpectedly
        // succeeds fails this comparison too.
        QCOMPARE(errorOf([&] { await(api.getCurrent(ServicesEnv::userId)); }), expected);
        QVERIFY(!env.storage().getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday));
        // For the row with another child's plan, the rejected answer must not be stored under that
        // child either, so child 8 is checked as well as the current one.
        QVERIFY(!env.storage().getDailyPlan(ServicesEnv::userId, 8, kToday));
    }

    // Without a selected child both entry points must stop before any network traffic. The empty
    // request list shows that the refusal is made locally and is not an answer from the server.
    void noChildNoPlan()
    {
        ServicesEnv env;
        env.client->setChildId(std::nullopt);
        DailyPlanApi api(env.client.get(), env.storage());
        QCOMPARE(errorOf([&] { await(api.getCurrent(ServicesEnv::userId)); }), "请先选择孩子");
        QCOMPARE(errorOf([&] { await(api.complete({1}, plan(), "learn", ServicesEnv::userId)); }), "请先选择孩子");
        QVERIFY(env.server.requests().isEmpty());
    }

    // The cached text is either an old entry whose progress can still be rescued or something
    // unusable. In every row the online plan must load; the rows differ only in how much local
    // progress survives.
    void onlinePlanIsCachedAndBrokenCachesAreReplaced_data()
    {
        QTest::addColumn<QString>("cachedText"); // "" : nothing cached
        QTest::addColumn<QList<qint64>>("pendingCompleted");

        QJsonObject legacy = planJson(ServicesEnv::childId, kToday);
        legacy.remove("course"); // no longer reads strictly
        // The child id is stored as text here, so the rescue of old progress has to accept "7" as
        // well as 7 for the entry to count as this child's.
        legacy.insert("childId", QString::number(ServicesEnv::childId));
        // From this mixed list only 2 and 1 are expected, in that order. The text "2" is read as a
        // number, the second 1 is dropped as a duplicate, and 99, 0 and "x" are left out.
        legacy.insert("completedNewCharIds", QJsonArray{"2", 1, 99, 0, 1, "x"});
        // It holds the same progress as legacy but under plan-0, so none of it may move to plan-1.
        QJsonObject otherPlan = legacy;
        otherPlan.insert("planId", "plan-0");
        QJsonObject notAList = legacy;
        notAList.insert("completedNewCharIds", "1,2");

        QTest::newRow("nothing cached") << "" << QList<qint64>();
        QTest::newRow("legacy progress carried over")
            << QString::fromUtf8(QJsonDocument(legacy).toJson()) << QList<qint64>{2, 1};
        QTest::newRow("legacy entry of another plan") << QString::fromUtf8(QJsonDocument(otherPlan).toJson())
                                                      << QList<qint64>();
        QTest::newRow("legacy list not a list") << QString::fromUtf8(QJsonDocument(notAList).toJson()) << QList<qint64>();
        QTest::newRow("not JSON") << "{broken" << QList<qint64>();
        QTest::newRow("not an object") << "[1,2]" << QList<qint64>();
    }

    void onlinePlanIsCachedAndBrokenCachesAreReplaced()
    {
        QFETCH(QString, cachedText);
        QFETCH(QList<qint64>, pendingCompleted);

        ScopedClock clock(middayUtc());
        ServicesEnv env;
        // The raw text is written straight into the store, since saveDailyPlan takes a JSON object
        // and could not produce the broken rows. The key holds user 3, child 7 and the date, and
        // must follow the storage service's own key format, or the entry would never be found.
        if (!cachedText.isEmpty())
            env.store.store->setString("daily_plan_3_7_" + kToday, cachedText);
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planJson(ServicesEnv::childId, kToday, 2)));
        DailyPlanApi api(env.client.get(), env.storage());
        const DailyPlan p = await(api.getCurrent(ServicesEnv::userId));
        QCOMPARE(env.server.requests().last().query.value("childId"), "7");
        QCOMPARE(p.version, 2);
        QCOMPARE(p.localPendingCompletedIds, pendingCompleted);
        // The cache must hold what the caller received, including any progress carried over from
        // the old entry, and not just the bare server answer.
        const auto cached = env.storage().getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday);
        QVERIFY(cached);
        QCOMPARE(DailyPlan::fromJson(*cached), p);
    }

    // The same kind of old entry that the online path tolerates is an error offline, because there
    // is no fresh plan to put in its place. The caller sees the reader's message about the missing
    // course, not the network error.
    void brokenCacheFailsTheOfflinePath()
    {
        ScopedClock clock(middayUtc());
        ServicesEnv env;
        QJsonObject legacy = planJson(ServicesEnv::childId, kToday);
        legacy.remove("course");
        env.store.store->setString("daily_plan_3_7_" + kToday, QString::fromUtf8(QJsonDocument(legacy).toJson()));
        DailyPlanApi api(env.offline.get(), env.storage());
        QCOMPARE(errorOf([&] { await(api.getCurrent(ServicesEnv::userId)); }), "今日课次缺失");
    }

    void completeOnline()
    {
        ScopedClock clock(middayUtc());
        ServicesEnv env;
        // The answer is version 3 while the request is made from version 2, so the later checks
        // can tell the server's plan from the local one.
        QJsonObject answered = planJson(ServicesEnv::childId, kToday, 3);
        answered.insert("completedReviewCharIds", QJsonArray{31});
        env.routes->set("POST", "/daily-plans/complete", ScriptedReply::ok(answered));
        LocalStorageService storage = env.storage();
        DailyPlanApi api(env.client.get(), storage);

        const DailyPlanUpdate u = await(api.complete({31}, plan(), "review", ServicesEnv::userId));
        QCOMPARE(u.syncResult.state, SyncState::synced);
        QCOMPARE(u.plan.version, 3);
        QCOMPARE(u.plan.completedReviewCharIds, (QList<qint64>{31}));
        // The request must carry the version of the plan that was passed in, 2, and an event id
        // made from plan, task and characters. That id is also what identifies the record when it
        // is queued.
        const QJsonObject sent = env.server.requests().last().jsonBody();
        QCOMPARE(sent.value("eventId").toString(), "plan-1:review:31");
        QCOMPARE(sent.value("version").toInt(), 2);
        QCOMPARE(sent.value("completedCharIds"), QJsonValue(QJsonArray{31}));
        QCOMPARE(sent.value("userId").toInt(), 3);
        QCOMPARE(sent.value("childId").toInt(), 7);
        // Once the server has accepted the completion, no record may stay behind to be sent a
        // second time.
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
        QCOMPARE(DailyPlan::fromJson(*storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday)), u.plan);
    }

    void completeOffline_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QList<qint64>>("pendingCompleted");
        QTest::addColumn<QList<qint64>>("reviewCompleted");

        // Ids keep the caller's order, both in the event id "2,1" and in the pending list; nothing
        // is sorted. Learn completions go to localPendingCompletedIds, whereas review completions
        // go directly to completedReviewCharIds.
        QTest::newRow("learn task") << "learn" << QList<qint64>{2, 1} << "plan-1:learn:2,1" << QList<qint64>{2, 1}
                                    << QList<qint64>();
        QTest::newRow("review task") << "review" << QList<qint64>{32} << "plan-1:review:32" << QList<qint64>()
                                     << QList<qint64>{32};
    }

    void completeOffline()
    {
        QFETCH(QString, taskId);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, eventId);
        QFETCH(QList<qint64>, pendingCompleted);
        QFETCH(QList<qint64>, reviewCompleted);

        ScopedClock clock(middayUtc());
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        DailyPlanApi api(env.offline.get(), storage);
        const DailyPlanUpdate u = await(api.complete(ids, plan(), taskId, ServicesEnv::userId));
        // Being offline is not an error for a completion: the call succeeds with state pending,
        // and the plan it returns already shows the progress.
        QCOMPARE(u.syncResult.state, SyncState::pending);
        QCOMPARE(u.syncResult.message, "记录已保存，将在网络恢复后同步");
        QCOMPARE(u.plan.localPendingCompletedIds, pendingCompleted);
        QCOMPARE(u.plan.completedReviewCharIds, reviewCompleted);
        const auto queue = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId);
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().value("id").toString(), eventId);
        QCOMPARE(queue.first().value("type").toString(), "daily_task_records");
        QCOMPARE(DailyPlan::fromJson(*storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday)), u.plan);

        // The same completion again is the same record.
        await(api.complete(ids, plan(), taskId, ServicesEnv::userId));
        // The event id depends only on plan, task and characters, not on time, so a repeated
        // completion maps to the record already queued. Ids that changed from call to call would
        // leave two entries here.
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), 1);
    }

    void completeEdgeCases()
    {
        ScopedClock clock(middayUtc());
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        DailyPlanApi api(env.client.get(), storage);
        // An empty list is a completed no-op: the plan comes back unchanged and the result reads
        // as synced and accepted with a count of 0. Neither a request nor a queue record is made.
        const DailyPlanUpdate nothing = await(api.complete({}, plan(), "learn", ServicesEnv::userId));
        QCOMPARE(nothing.plan, plan());
        QCOMPARE(nothing.syncResult.state, SyncState::synced);
        QCOMPARE(nothing.syncResult.message, "无需同步");
        QVERIFY(nothing.syncResult.targetAccepted);
        QCOMPARE(nothing.syncResult.syncedCount, 0);
        QVERIFY(env.server.requests().isEmpty());
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());

        // A task the plan does not have: the call fails, the record still waits in the queue.
        DailyPlanApi offline(env.offline.get(), storage);
        // errorOf returns "(no error)" when nothing is thrown, so this accepts any failure without
        // fixing its text. The queue size of 1 then shows that the record was stored before the
        // plan update failed.
        QVERIFY(errorOf([&] { await(offline.complete({1}, plan(), "gone", ServicesEnv::userId)); }) != "(no error)");
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), 1);
    }

    // Every row applies a result for character 2 to a version 2 plan. In rows that expect an
    // error, the columns after it are placeholders, because the test returns before it reads them.
    void applyLearningResult_data()
    {
        QTest::addColumn<SyncResult>("result");
        QTest::addColumn<bool>("isCorrect");
        QTest::addColumn<QString>("error"); // "" : succeeds
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<qint64>>("completedNew");
        QTest::addColumn<QList<qint64>>("pendingCompleted");
        QTest::addColumn<int>("wrongOf2");

        // Wraps a plan the way an accepted learning answer carries it, under "dailyPlan" inside
        // the result data.
        const auto withPlan = [](QJsonObject p) {
            SyncResult r;
            r.state = SyncState::synced;
            r.targetAccepted = true;
            r.data = QJsonObject{{"dailyPlan", p}, {"earnedStars", 1}};
            return r;
        };
        // The server lists only 2 as completed, while the cache has 1 and 3 pending. The server's
        // plan must still win at an equal version, so the pending list ends up empty although the
        // cache showed more progress.
        QJsonObject sameVersion = planJson(ServicesEnv::childId, kToday, 2);
        sameVersion.insert("completedNewCharIds", QJsonArray{2});
        QJsonObject newer = sameVersion;
        newer.insert("version", 3);
        QJsonObject older = planJson(ServicesEnv::childId, kToday, 1);
        QJsonObject otherPlan = planJson(ServicesEnv::childId, kToday, 2, "plan-9");
        // Plan id and version still match; only contentVersion differs. That alone must be enough
        // to refuse the answer.
        QJsonObject otherVersions = sameVersion;
        otherVersions.insert("contentVersion", "content-2");

        SyncResult pending;
        pending.state = SyncState::pending;
        pending.targetAccepted = true;
        SyncResult auth;
        auth.state = SyncState::authRequired;
        SyncResult failed;
        failed.state = SyncState::failed;
        SyncResult synced; // a review: accepted, no plan in the answer
        synced.targetAccepted = true;
        synced.data = QJsonObject{{"earnedStars", 1}};

        // The cache starts with the given plan (version 2) plus pending progress on 1 and 3.
        QTest::newRow("same version replaces more progress")
            << withPlan(sameVersion) << true << "" << 2 << QList<qint64>{2} << QList<qint64>() << 0;
        QTest::newRow("newer version") << withPlan(newer) << true << "" << 3 << QList<qint64>{2} << QList<qint64>() << 0;
        QTest::newRow("older version") << withPlan(older) << true << "学习响应与当前课程计划不一致" << 0 << QList<qint64>()
                                       << QList<qint64>() << 0;
        QTest::newRow("another plan") << withPlan(otherPlan) << true << "学习响应与当前课程计划不一致" << 0
                                      << QList<qint64>() << QList<qint64>() << 0;
        QTest::newRow("other versions") << withPlan(otherVersions) << true << "学习响应与当前课程计划不一致" << 0
                                        << QList<qint64>() << QList<qint64>() << 0;
        // The given plan has no overlay, so adding 2 gives one pending character against two in
        // the cache. The cached plan has more progress and is kept, which is why 2 is missing from
        // the expected list.
        QTest::newRow("pending correct: cache keeps more") << pending << true << "" << 2 << QList<qint64>()
                                                            << QList<qint64>{1, 3} << 0;
        // A wrong answer adds no completion, so the cache with 1 and 3 is again ahead and is kept.
        // The wrong count for 2 stays at 0 because the new overlay is dropped along with the plan
        // that carried it.
        QTest::newRow("authRequired wrong: cache keeps more") << auth << false << "" << 2 << QList<qint64>()
                                                               << QList<qint64>{1, 3} << 0;
        QTest::newRow("failed keeps the plan") << failed << true << "" << 2 << QList<qint64>() << QList<qint64>{1, 3} << 0;
        // An accepted result without a plan sends the service to the current-plan route, so
        // version 4 with 1 completed comes from the fetched plan.
        QTest::newRow("synced review fetches the plan")
            << synced << true << "" << 4 << QList<qint64>{1} << QList<qint64>() << 0;
    }

    void applyLearningResult()
    {
        QFETCH(SyncResult, result);
        QFETCH(bool, isCorrect);
        QFETCH(QString, error);
        QFETCH(int, version);
        QFETCH(QList<qint64>, completedNew);
        QFETCH(QList<qint64>, pendingCompleted);
        QFETCH(int, wrongOf2);

        ScopedClock clock(middayUtc());
        ServicesEnv env;
        // Version 4 occurs in no learning result of the table, so seeing it in the outcome proves
        // that the plan was fetched.
        QJsonObject fresh = planJson(ServicesEnv::childId, kToday, 4);
        fresh.insert("completedNewCharIds", QJsonArray{1});
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(fresh));
        LocalStorageService storage = env.storage();
        // The given plan and the cached one share version 2 but differ in progress: the given plan
        // has none, the cache has 1 and 3 pending. The rows rely on this difference to show which
        // of the two was kept.
        const DailyPlan given = plan(2);
        await(storage.saveDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday,
                                    given.withPendingOverlay({1, 3}, {}).toJson(), false));
        // This copy is taken before the call so that a refused answer can be shown to leave the
        // cached entry exactly as it was.
        const QJsonObject before = *storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday);

        DailyPlanApi api(env.client.get(), storage);
        if (!error.isEmpty()) {
            QCOMPARE(errorOf([&] {
                         await(api.applyLearningResult(2, isCorrect, given, result, task(given, "learn"),
                                                       ServicesEnv::userId));
                     }),
                     error);
            QCOMPARE(*storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday), before);
            return;
        }
        const DailyPlan p =
            await(api.applyLearningResult(2, isCorrect, given, result, task(given, "learn"), ServicesEnv::userId));
        QCOMPARE(p.version, version);
        QCOMPARE(p.completedNewCharIds, completedNew);
        QCOMPARE(p.localPendingCompletedIds, pendingCompleted);
        QCOMPARE(p.localPendingWrongCount(2), wrongOf2);
        // Whichever plan is chosen, the returned value and the cached entry must agree; otherwise
        // the next offline read would show different progress.
        QCOMPARE(DailyPlan::fromJson(*storage.getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday)), p);
    }

    // With nothing cached there is no competing plan, so the overlay for 2 is visible in the
    // result: a correct answer makes it pending completed, a wrong one gives it a count of 1.
    void applyLearningResultOnAnEmptyCache_data()
    {
        QTest::addColumn<bool>("isCorrect");
        QTest::addColumn<QList<qint64>>("pendingCompleted");
        QTest::addColumn<int>("wrongOf2");
        QTest::newRow("correct") << true << QList<qint64>{2} << 0;
        QTest::newRow("wrong") << false << QList<qint64>() << 1;
    }

    void applyLearningResultOnAnEmptyCache()
    {
        QFETCH(bool, isCorrect);
        QFETCH(QList<qint64>, pendingCompleted);
        QFETCH(int, wrongOf2);

        ScopedClock clock(middayUtc());
        ServicesEnv env;
        SyncResult pending;
        pending.state = SyncState::pending;
        DailyPlanApi api(env.offline.get(), env.storage());
        const DailyPlan given = plan(2);
        const DailyPlan p =
            await(api.applyLearningResult(2, isCorrect, given, pending, task(given, "learn"), ServicesEnv::userId));
        QCOMPARE(p.localPendingCompletedIds, pendingCompleted);
        QCOMPARE(p.localPendingWrongCount(2), wrongOf2);
        QCOMPARE(DailyPlan::fromJson(*env.storage().getDailyPlan(ServicesEnv::userId, ServicesEnv::childId, kToday)), p);
    }

    // The answers have version 3 and are compared with a version 2 plan, so a newer version counts
    // as a match. Each other row changes one property of that good answer, except the last, which
    // is not an object at all.
    void matchingPlanResponse_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("matches");
        const QJsonObject good = planJson(ServicesEnv::childId, kToday, 3);
        QJsonObject childAsText = good;
        childAsText.insert("childId", "7");
        QJsonObject childFraction = good;
        // A fractional number is cut to its whole part, so 7.5 passes as child 7, while the text
        // "7" above is refused because it is not a number.
        childFraction.insert("childId", 7.5);
        QJsonObject otherDate = good;
        otherDate.insert("date", "2026-05-02");
        QJsonObject noTasks = good;
        noTasks.remove("tasks");
        QTest::newRow("matches") << QJsonValue(good) << true;
        QTest::newRow("child truncated") << QJsonValue(childFraction) << true;
        QTest::newRow("child as text") << QJsonValue(childAsText) << false;
        QTest::newRow("other date") << QJsonValue(otherDate) << false;
        QTest::newRow("no tasks") << QJsonValue(noTasks) << false;
        QTest::newRow("not an object") << QJsonValue(QJsonArray{}) << false;
    }

    void matchingPlanResponse()
    {
        QFETCH(QJsonValue, data);
        QFETCH(bool, matches);
        // The check is a static function of the answer, the plan and the child id, so this test
        // needs no server, storage or fixed clock.
        QCOMPARE(DailyPlanApi::isMatchingPlanResponse(data, plan(), ServicesEnv::childId), matches);
    }
};

// The guiless main sets up a QCoreApplication, which gives the asynchronous calls an event loop
// without needing a display. The .moc include after it is required because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDailyPlanApi)
#include "tst_daily_plan_api.moc"
