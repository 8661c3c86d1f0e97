// Replaying the pending-sync queue against a real HTTPS server: acceptance and removal, back-off,
// the stops on 401 and network loss, rejections holding back their plan, conflicts, the daily-plan
// version recovery, the first-learning contract, and runs per scope.
#include "data/api/api_client.h"
#include "data/local/pending_record.h"
#include "data/local/sync_service.h"
#include "support/store_fixture.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <atomic>
#include <memory>

using namespace mt;
using namespace mt::test;

namespace {

// Fills the stored queue with records, lets SyncService replay them against a scripted HTTPS
// server, and compares three things: the result of the run, the requests that arrived, and what is
// left in the queue. The builders below produce payloads and server plans that fit together by
// default, so a case changes the one field it is about. The queue lives in the store and not in
// the service, which is why a case can call sync() again and see what the earlier run left. Cases
// about sessions hold a request on the server while the test changes the token.
constexpr qint64 kUser = 1;
constexpr qint64 kChild = 2;

// A complete first-learning record of plan p1 (task t-learn holds characters 11, 12, 13).
QJsonObject learning(const QString &eventId, int charId = 11, bool isCorrect = true, const QString &planId = "p1")
{
    // The plan, task and version fields match serverPlan: version 1 is expected, c1 and t1 are the
    // same, and the default character 11 is in the task. Taking one away makes the record
    // incomplete, as firstLearningContract does with taskId.
    return QJsonObject{{"eventId", eventId},         {"userId", kUser},          {"childId", kChild},
                       {"charId", charId},           {"isCorrect", isCorrect},   {"isReview", false},
                       {"planId", planId},           {"taskId", "t-learn"},      {"expectedPlanVersion", 1},
                       {"curriculumVersion", "c1"},  {"contentVersion", "t1"},   {"quality", 5}};
}

// A review goes out under the same record type as a first learning, but with isReview set and no
// plan fields, so the rules about the plan in the answer don't apply to it.
QJsonObject review(const QString &eventId, int charId = 21)
{
    return QJsonObject{{"eventId", eventId}, {"userId", kUser}, {"childId", kChild},
                       {"charId", charId},   {"isCorrect", true}, {"isReview", true}};
}

QJsonObject game(const QString &eventId)
{
    return QJsonObject{{"eventId", eventId}, {"userId", kUser}, {"childId", kChild}, {"gameType", "find"}, {"score", 3}};
}

// The default version 1 is behind the version 4 that the recovery cases serve, which is what makes
// the server's version-ahead answer plausible.
QJsonObject dailyTask(const QString &eventId, int version = 1)
{
    return QJsonObject{{"eventId", eventId}, {"userId", kUser},      {"childId", kChild},
                       {"planId", "p1"},     {"taskId", "t-learn"}, {"version", version},
                       {"completedCharIds", QJsonArray{11, 12}}};
}

// The server's plan p1 at a version, with the given first-learning characters done.
QJsonObject serverPlan(int version, QJsonArray completedNew = {})
{
    // The task's characters are fixed at 11, 12 and 13; just the version and the completed ids
    // vary. A character such as 14 or 99 is therefore outside the task whatever the arguments are.
    return QJsonObject{{"planId", "p1"},
                       {"childId", kChild},
                       {"version", version},
                       {"curriculumVersion", "c1"},
                       {"contentVersion", "t1"},
                       {"tasks", QJsonArray{QJsonObject{{"taskId", "t-learn"}, {"type", "learn"},
                                                        {"charIds", QJsonArray{11, 12, 13}}}}},
                       {"completedNewCharIds", completedNew}};
}

// Answers a learning record like a well-behaved server: the plan with the character counted.
ScriptedReply acceptLearning(const ReceivedRequest &req)
{
    // The plan in the answer has version 2, above the expected 1, and lists the character just
    // when the answer was correct. Its id is p1 whatever the request says, so a record of another
    // plan does not get a valid answer from here.
    const QJsonObject body = req.jsonBody();
    QJsonArray done;
    if (body.value("isCorrect").toBool())
        done.append(body.value("charId"));
    return ScriptedReply::ok(QJsonObject{{"dailyPlan", serverPlan(2, done)}, {"earnedStars", 3}});
}

// Sign-out actions that fail: with an error of the application, or with anything else.
QCoro::Task<void> signOutFailsWithStateError()
{
    // The co_return after the throw is not reached, but it makes the function a coroutine: the
    // exception is stored in the task and comes out where the task is awaited, not at the call.
    throw StateError(QStringLiteral("退出登录失败"));
    co_return;
}

QCoro::Task<void> signOutFailsWithSomethingElse()
{
    // An int is not derived from std::exception, so a handler for that type would miss it; just a
    // catch-all stops it.
    throw 42;
    co_return;
}

// Runs a task until it ends, for at most ms; none when it has not ended or ended by throwing.
template<typename T>
std::optional<T> settleWithin(QCoro::Task<T> task, int ms = 20000)
{
    // The result and the flag are shared with the coroutine, because after a timeout this function
    // returns while the coroutine may still finish and write to them.
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    // Everything comes in as a parameter and nothing as a capture: parameters are moved into the
    // coroutine's frame, while captures would stay in the lambda object, which may be gone when
    // the coroutine resumes.
    auto settle = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r,
                     std::shared_ptr<bool> d) -> QCoro::Task<void> {
        try {
            // If the task throws, the result stays empty and the flag is still set afterwards, so
            // the caller gets none at once instead of waiting out the time limit.
            r->emplace(co_await std::move(t));
        } catch (...) {
        }
        *d = true;
    };
    auto running = settle(std::move(task), result, done);
    (void)QTest::qWaitFor([done] { return *done; }, ms);
    return *result;
}

// A server that knows account 1 by its token "t1" and refuses any other token for account 1's
// child with 403, as the real one does; its first request waits until the test releases it, so
// the test can act while that request is on its way.
struct HeldServer {
    // Atomic because the handler waits on it in a thread of the server while the test's own thread
    // sets it.
    std::atomic<bool> released{false};
    std::atomic<int> answered{0};

    // The returned handler refers to this object, so the object has to live as long as requests
    // can reach the handler.
    TestServer::Handler handler(std::function<ScriptedReply(const ReceivedRequest &)> answer)
    {
        return [this, answer](const ReceivedRequest &req) {
            // The token is checked before the count, so a refused request neither takes the place
            // of the first one nor waits.
            if (req.headers.value("authorization") != QStringLiteral("Bearer t1"))
                return ScriptedReply::envelope(403, false, {}, "FORBIDDEN", QStringLiteral("无权访问该孩子"));
            // The increment returns the old value: the first request sees 0 and waits, the next
            // sees 1 and passes. Once released is true it stays so, and later runs in the same
            // test are not held.
            if (answered++ == 0) {
                while (!released)
                    QThread::msleep(5);
            }
            return answer(req);
        };
    }
};

} // namespace

// The certificates and the server are made once for the whole class, while the store and the
// client are new for each case. A case can therefore leave records, a token or a sign-out action
// behind, but it has to install its own handler if the default one does not suit it.
class TestSyncService : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<StoreFixture> fixture;
    std::unique_ptr<ApiClient> client;

    std::unique_ptr<ApiClient> clientFor(const QString &base) { return makeTestClient(base, tls); }

    LocalStorageService storage() { return fixture->service(); }
    // Each call makes a new service over the same store and client. Two runs started this way
    // belong to different objects, so keeping the runs of one child apart has to work across
    // objects too.
    SyncService sync() { return SyncService(storage(), client.get()); }

    // The queue identifies a record by the eventId of its payload, which is why queued() and the
    // target of syncAll take the same short ids.
    void enqueue(const QString &type, const QJsonObject &payload) { await(storage().addToPendingSync(type, payload)); }

    // Limited to the one user and child, so records of other children don't show here;
    // getAllPendingSync is needed to see those.
    QList<QJsonObject> queue() { return storage().getPendingSync(kUser, kChild); }

    QJsonObject queued(const QString &id)
    {
        for (const QJsonObject &r : queue()) {
            if (r.value("id").toString() == id)
                return r;
        }
        // A missing record gives an empty object, whose fields read as empty or 0, so comparing
        // its state with an expected name fails instead of crashing.
        return {};
    }

    QStringList sentEventIds()
    {
        // Just POST requests are listed, in order of arrival. The GET for the current plan in the
        // version recovery is left out and has to be checked through requests().
        QStringList ids;
        for (const auto &req : server->requests()) {
            if (req.method == "POST")
                ids << req.jsonBody().value("eventId").toString();
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    // The shared server still holds the last case's requests and handler, so both are reset. By
    // default learning records get a complete plan and the rest a plain success.
    void init()
    {
        fixture = std::make_unique<StoreFixture>();
        client = clientFor(server->apiBase());
        server->clearRequests();
        server->setHandler([](const ReceivedRequest &req) {
            if (req.path.endsWith("/characters/learn"))
                return acceptLearning(req);
            return ScriptedReply::ok(QJsonObject{{"path", req.path}});
        });
    }

    // Nothing to send counts as success. No target id was passed, so there is none to accept.
    void emptyQueueIsSynced()
    {
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::synced);
        QCOMPARE(r.message, QStringLiteral("同步成功"));
        QCOMPARE(r.syncedCount, 0);
        QCOMPARE(r.remainingCount, 0);
        QVERIFY(!r.targetAccepted);
    }

    void acceptedRecordsAreRemovedInQueueOrder()
    {
        enqueue(pending::kLearningRecords, learning("e1"));
        enqueue(pending::kGameRecords, game("e2"));
        enqueue(pending::kBookRecords, QJsonObject{{"eventId", "e3"}, {"userId", kUser}, {"childId", kChild}});
        enqueue(pending::kGameRecords, QJsonObject{{"eventId", "other"}, {"userId", kUser}, {"childId", 99}});
        // The target is e1, the first of three records. Its data must still be in the result after
        // e2 and e3 were answered, so later answers must not replace it.
        const SyncResult r = await(sync().syncAll(kUser, kChild, QStringLiteral("e1")));
        QCOMPARE(r.state, SyncState::synced);
        QCOMPARE(r.syncedCount, 3);
        QCOMPARE(r.remainingCount, 0);
        QVERIFY(r.targetAccepted);
        QVERIFY(r.data.toObject().contains("dailyPlan")); // the target's own data
        QCOMPARE(sentEventIds(), QStringList({"e1", "e2", "e3"}));
        QStringList paths;
        for (const auto &req : server->requests())
            paths << req.path;
        QCOMPARE(paths, QStringList({"/api/v1/characters/learn", "/api/v1/games/record", "/api/v1/books/read"}));
        QVERIFY(queue().isEmpty());
        QCOMPARE(storage().getAllPendingSync().size(), 1); // the other child's record is untouched
    }

    void networkLossStopsTheRunAndSchedulesARetry_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("delaySeconds");
        QTest::newRow("first failure") << 0 << 5;
        // The wait starts at 5 seconds and doubles with each earlier failure: two failures give 5
        // × 4 = 20. Nine would give 5 × 512 = 2560, which the limit cuts to 320.
        QTest::newRow("third failure") << 2 << 20;
        QTest::newRow("capped") << 9 << 320;
    }

    void networkLossStopsTheRunAndSchedulesARetry()
    {
        QFETCH(int, retries);
        QFETCH(int, delaySeconds);
        ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        for (int i = 1; i <= 5; ++i)
            enqueue(pending::kGameRecords, game(QStringLiteral("g%1").arg(i)));
        // Just the retry count is set and no retry time, so g3 is due at once and its next failure
        // is computed from this count.
        await(storage().updatePendingSyncState(kUser, kChild, "g3", pending::kPending, PendingUpdate{.retryCount = retries}));
        server->setHandler([](const ReceivedRequest &req) {
            if (req.jsonBody().value("eventId").toString() == "g3")
                return ScriptedReply::drop();
            return ScriptedReply::ok();
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::pending);
        QCOMPARE(r.message, QStringLiteral("记录已保存，将在网络恢复后同步"));
        QCOMPARE(r.syncedCount, 2);
        // One, although three records stay queued: g3 was tried and failed, while g4 and g5, which
        // the run did not reach, are not in the count.
        QCOMPARE(r.remainingCount, 1);
        QCOMPARE(sentEventIds(), QStringList({"g1", "g2", "g3"}));
        const QList<QJsonObject> left = queue();
        QCOMPARE(left.size(), 3);
        const QJsonObject failed = queued("g3");
        QCOMPARE(failed.value("syncState").toString(), QStringLiteral("pending"));
        QCOMPARE(failed.value("retryCount").toInt(), retries + 1);
        QCOMPARE(failed.value("lastError").toString(), kNetworkErrorMessage);
        const QString retryAt = failed.value("nextRetryAt").toString();
        QVERIFY(retryAt.endsWith('Z'));
        // The expected time comes from the test's clock. With no earlier failures it is 08:00:05,
        // with nine 08:05:20; an exact match needs a clock that stands still during the run.
        QCOMPARE(QDateTime::fromString(retryAt, Qt::ISODateWithMs), clock->nowUtc().addSecs(delaySeconds));

        // Before its retry time the record is not sent; the records behind it are.
        server->clearRequests();
        server->setHandler([](const ReceivedRequest &) { return ScriptedReply::ok(); });
        const SyncResult waiting = await(sync().syncAll(kUser, kChild));
        QCOMPARE(sentEventIds(), QStringList({"g4", "g5"}));
        // Both records sent were accepted, but g3 still waits, so the run as a whole is not
        // synced.
        QCOMPARE(waiting.state, SyncState::pending);
        // Moving exactly to the retry time is enough: a record is due at that moment, not after
        // it.
        clock->advanceSecs(delaySeconds);
        const SyncResult later = await(sync().syncAll(kUser, kChild));
        QCOMPARE(later.state, SyncState::synced);
        QVERIFY(queue().isEmpty());
    }

    // An answer of 503 differs from a lost connection in the result, which is failed and names the
    // server's message. The record itself is treated alike: it stays pending with a retry time,
    // and the run stops before g2.
    void serverErrorKeepsTheRecordAndFailsTheRun()
    {
        enqueue(pending::kGameRecords, game("g1"));
        enqueue(pending::kGameRecords, game("g2"));
        server->setHandler([](const ReceivedRequest &) {
            return ScriptedReply::envelope(503, false, {}, {}, QStringLiteral("服务维护中"));
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, QStringLiteral("记录同步失败：服务维护中"));
        QCOMPARE(sentEventIds(), QStringList({"g1"}));
        const QJsonObject g1 = queued("g1");
        QCOMPARE(g1.value("syncState").toString(), QStringLiteral("pending"));
        QCOMPARE(g1.value("lastStatus").toInt(), 503);
        QCOMPARE(g1.value("retryCount").toInt(), 1);
        QVERIFY(g1.contains("nextRetryAt"));
    }

    void redirectKeepsTheRecordQueued_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }

    void redirectKeepsTheRecordQueued()
    {
        // A redirect is not a delivery: the record waits for a retry and is never sent to the
        // address the answer names.
        QFETCH(int, status);
        enqueue(pending::kGameRecords, game("g1"));
        // Following a 302 commonly turns a POST into a GET, while a 307 keeps the method. The
        // target address answers both, so a client that followed either one would succeed there
        // and show up as a second request.
        server->setHandler(routeTable({
            {"POST /games/record", ScriptedReply::redirect(status, "/api/v1/elsewhere")},
            {"POST /elsewhere", ScriptedReply::ok()},
            {"GET /elsewhere", ScriptedReply::ok()},
        }));
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.syncedCount, 0);
        QCOMPARE(r.remainingCount, 1);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(routeKey(server->requests().first()), QStringLiteral("POST /games/record"));
        const QJsonObject g1 = queued("g1");
        QCOMPARE(g1.value("syncState").toString(), QStringLiteral("pending"));
        QCOMPARE(g1.value("lastStatus").toInt(), status);
        QCOMPARE(g1.value("retryCount").toInt(), 1);
        QVERIFY(g1.contains("nextRetryAt"));
    }

    // A 422 is final for the record, unlike a 503: it is marked failed, and the run goes on with
    // records that don't depend on it. Records of the same plan do, because progress in a plan has
    // to arrive in order.
    void rejectionFailsTheRecordAndHoldsBackItsPlan()
    {
        enqueue(pending::kLearningRecords, learning("a", 11));
        enqueue(pending::kGameRecords, game("g"));
        enqueue(pending::kLearningRecords, learning("b", 12));
        enqueue(pending::kLearningRecords, learning("c", 13, true, "p2"));
        server->setHandler([](const ReceivedRequest &req) {
            if (req.jsonBody().value("eventId").toString() == "a")
                return ScriptedReply::envelope(422, false, {}, "INVALID", QStringLiteral("字不在计划中"));
            if (req.path.endsWith("/characters/learn"))
                return acceptLearning(req);
            return ScriptedReply::ok();
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::failed);
        // Both a and c failed in this run; the message is that of a, the earlier one in the queue.
        QCOMPARE(r.message, QStringLiteral("记录同步失败：字不在计划中"));
        // b is held back behind a of the same plan; c of plan p2 is sent and fails on its own,
        // since the answer does not carry plan p2.
        QCOMPARE(sentEventIds(), QStringList({"a", "g", "c"}));
        QCOMPARE(queued("c").value("lastError").toString(), QStringLiteral("首学响应缺少完整计划，进度未推进"));
        QCOMPARE(queued("a").value("syncState").toString(), QStringLiteral("failed"));
        QCOMPARE(queued("a").value("lastStatus").toInt(), 422);
        // Held back is not failed: b was not sent, so it keeps its pending state.
        QCOMPARE(queued("b").value("syncState").toString(), QStringLiteral("pending"));

        // Failed records are never sent again and keep the scope at failed.
        server->clearRequests();
        const SyncResult again = await(sync().syncAll(kUser, kChild));
        QCOMPARE(again.state, SyncState::failed);
        QCOMPARE(again.message, QStringLiteral("记录同步失败：字不在计划中"));
        QVERIFY(!sentEventIds().contains("a"));
        QVERIFY(!sentEventIds().contains("b"));
    }

    // A 409 on a learning record is recorded as a conflict straight away. The second attempt with
    // a newer version is for daily-plan records, as the next case shows.
    void conflictIsRecorded()
    {
        enqueue(pending::kLearningRecords, learning("a"));
        server->setHandler([](const ReceivedRequest &) {
            return ScriptedReply::envelope(409, false, {}, "CURRICULUM_VERSION_MISMATCH", QStringLiteral("课程已更新"));
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::conflict);
        QCOMPARE(r.message, QStringLiteral("记录与服务器状态冲突：课程已更新"));
        QCOMPARE(queued("a").value("syncState").toString(), QStringLiteral("conflict"));
        QCOMPARE(queued("a").value("lastStatus").toInt(), 409);
    }

    void dailyPlanVersionAheadIsRebasedAndSentOnce_data()
    {
        QTest::addColumn<QJsonArray>("completedCharIds");
        QTest::addColumn<bool>("secondAnswerAccepted");
        QTest::addColumn<bool>("resolved");
        QTest::newRow("fits the current plan") << QJsonArray{11, 12} << true << true;
        QTest::newRow("server refuses again") << QJsonArray{11, 12} << false << false;
        // Character 99 is not among 11, 12 and 13 of the current task. The server would accept a
        // second send, so the conflict must come from the client's own check of the fetched plan.
        QTest::newRow("progress outside the task") << QJsonArray{11, 99} << true << false;
    }

    // The full path is three requests: the record with version 1 is answered with 409, the current
    // plan is fetched with version 4, and the record is sent again with version 4. Whatever the
    // second answer is, there is no third attempt, so a server that keeps refusing can't cause a
    // loop.
    void dailyPlanVersionAheadIsRebasedAndSentOnce()
    {
        QFETCH(QJsonArray, completedCharIds);
        QFETCH(bool, secondAnswerAccepted);
        QFETCH(bool, resolved);
        QJsonObject task = dailyTask("d1", 1);
        task.insert("completedCharIds", completedCharIds);
        enqueue(pending::kDailyTaskRecords, task);
        server->setHandler([secondAnswerAccepted](const ReceivedRequest &req) {
            if (req.method == "GET")
                return ScriptedReply::ok(serverPlan(4));
            // Just version 4 is accepted here, so sending the record again unchanged would meet
            // the same 409.
            if (req.jsonBody().value("version").toInt() == 4 && secondAnswerAccepted)
                return ScriptedReply::ok(serverPlan(5));
            return ScriptedReply::envelope(409, false, {}, "DAILY_PLAN_VERSION_AHEAD", QStringLiteral("计划已更新"));
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        const auto requests = server->requests();
        if (!completedCharIds.contains(99)) {
            QCOMPARE(requests.size(), 3);
            QCOMPARE(requests[1].method, QStringLiteral("GET"));
            QCOMPARE(requests[1].query.value("childId"), QStringLiteral("2"));
            QCOMPARE(requests[2].jsonBody().value("version").toInt(), 4);
        } else {
            QCOMPARE(requests.size(), 2); // nothing to replay: no second send
        }
        if (resolved) {
            QCOMPARE(r.state, SyncState::synced);
            QVERIFY(queue().isEmpty());
        } else {
            // An unresolved record stays in the queue as a conflict, both when the second send is
            // refused and when there was none.
            QCOMPARE(r.state, SyncState::conflict);
            QCOMPARE(queued("d1").value("syncState").toString(), QStringLiteral("conflict"));
        }
    }

    void firstLearningContract()
    {
        // It has its own plan p0, because a failed record holds back later ones of its plan: under
        // p1 it would keep the next record from being sent.
        QJsonObject withoutTask = learning("no-task", 11, true, "p0");
        withoutTask.remove("taskId");
        enqueue(pending::kLearningRecords, withoutTask);
        enqueue(pending::kLearningRecords, learning("no-plan-in-answer"));
        enqueue(pending::kGameRecords, game("g"));
        enqueue("mystery_records", QJsonObject{{"eventId", "m"}, {"userId", kUser}, {"childId", kChild}});
        // Each request succeeds, but no answer has a dailyPlan. That is enough for the game record
        // and not for the first learning.
        server->setHandler([](const ReceivedRequest &) { return ScriptedReply::ok(QJsonObject{{"earnedStars", 1}}); });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(sentEventIds(), QStringList({"no-plan-in-answer", "g"})); // the incomplete record is never sent
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, QStringLiteral("记录同步失败：历史首学事件缺少计划或版本，需手动恢复"));
        QCOMPARE(r.syncedCount, 1);
        // The three that remain are the incomplete record, the one answered without a plan and the
        // one of unknown type. None of them stops the run, so g is still sent between them.
        QCOMPARE(r.remainingCount, 3);
        const QJsonObject noTask = queued("no-task");
        QCOMPARE(noTask.value("syncState").toString(), QStringLiteral("failed"));
        // Nothing was sent for this record; the 400 is set on the device, as it is for the unknown
        // type below.
        QCOMPARE(noTask.value("lastStatus").toInt(), 400);
        QCOMPARE(noTask.value("lastError").toString(), QStringLiteral("历史首学事件缺少计划或版本，需手动恢复"));
        const QJsonObject noPlan = queued("no-plan-in-answer");
        QCOMPARE(noPlan.value("syncState").toString(), QStringLiteral("failed"));
        // The status of the answer is kept as it was: a 200 here means that the server replied
        // with success but the reply did not prove the progress.
        QCOMPARE(noPlan.value("lastStatus").toInt(), 200);
        QCOMPARE(noPlan.value("lastError").toString(), QStringLiteral("首学响应缺少完整计划，进度未推进"));
        const QJsonObject mystery = queued("m");
        QCOMPARE(mystery.value("syncState").toString(), QStringLiteral("failed"));
        QCOMPARE(mystery.value("lastError").toString(), QStringLiteral("未知的离线记录类型"));
        QCOMPARE(mystery.value("lastStatus").toInt(), 400);
    }

    void validFirstLearningAnswer_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("valid");
        const QJsonObject ok = learning("e", 12, true);
        const auto answer = [](QJsonObject plan) { return QJsonValue(QJsonObject{{"dailyPlan", plan}}); };
        QTest::newRow("complete") << ok << answer(serverPlan(2, {12})) << true;
        // The plan has version 1, equal to the expected one, which is still valid: the version
        // must not be lower, but it need not have grown. In the older-version row below, 0 is
        // lower than 1 and fails.
        QTest::newRow("wrong answer need not be completed") << learning("e", 12, false) << answer(serverPlan(1)) << true;
        // A correct answer has to appear in completedNewCharIds; a plan that is right in all else
        // but leaves out 12 does not count as proof.
        QTest::newRow("correct but not completed") << ok << answer(serverPlan(2)) << false;
        QTest::newRow("no plan") << ok << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("data not an object") << ok << QJsonValue(3) << false;
        QJsonObject older = serverPlan(0, {12});
        QTest::newRow("older version") << ok << answer(older) << false;
        QJsonObject otherChild = serverPlan(2, {12});
        otherChild.insert("childId", 5);
        QTest::newRow("another child") << ok << answer(otherChild) << false;
        QJsonObject otherContent = serverPlan(2, {12});
        otherContent.insert("contentVersion", "t2");
        QTest::newRow("other content version") << ok << answer(otherContent) << false;
        QJsonObject fractional = serverPlan(2, {12});
        fractional.insert("version", 2.5);
        QTest::newRow("fractional version") << ok << answer(fractional) << false;
        // Character 14 is listed as completed, but the task holds 11, 12 and 13. Being completed
        // is not enough without belonging to the task.
        QTest::newRow("character outside the task") << learning("e", 14) << answer(serverPlan(2, {14})) << false;
        QTest::newRow("review needs no plan") << review("r") << QJsonValue() << true;
    }

    void validFirstLearningAnswer()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QJsonValue, data);
        QFETCH(bool, valid);
        // The check is a static function of the record type, the payload and the answer, so it
        // needs neither the queue nor the server.
        QCOMPARE(SyncService::hasValidFirstLearningResponse(pending::kLearningRecords, payload, data), valid);
    }

    void targetCountsLocallyWhenOffline_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("targetAccepted");
        QTest::newRow("complete first learning") << pending::kLearningRecords << learning("t") << true;
        QTest::newRow("review") << pending::kLearningRecords << review("t") << true;
        // A game record is saved and retried like the others, but there is no plan progress for it
        // to count towards while offline.
        QTest::newRow("game") << pending::kGameRecords << game("t") << false;
    }

    void targetCountsLocallyWhenOffline()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, payload);
        QFETCH(bool, targetAccepted);
        // The client is replaced by one that points to a port where nothing listens, so the
        // failure is a network loss and not an answer. sync() picks up the new client because it
        // is called after this.
        client = clientFor(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(closedPort()));
        enqueue(type, payload);
        const SyncResult r = await(sync().syncAll(kUser, kChild, QStringLiteral("t")));
        QCOMPARE(r.state, SyncState::pending);
        QCOMPARE(r.targetAccepted, targetAccepted);
        // There was no answer, so data is undefined. A caller can tell this from an empty answer,
        // even where targetAccepted is true.
        QVERIFY(r.data.isUndefined());
        QCOMPARE(queued("t").value("retryCount").toInt(), 1);
    }

    // The run stops at the first 401, since g2 would go out with the same session. The record is
    // marked authRequired without being lost, and that mark does not hold it back: the next run
    // sends g1 again, ahead of g2.
    void unauthorizedStopsTheRunUntilTheNextSignIn()
    {
        enqueue(pending::kGameRecords, game("g1"));
        enqueue(pending::kGameRecords, game("g2"));
        server->setHandler([](const ReceivedRequest &) {
            return ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", QStringLiteral("登录已过期"));
        });
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::authRequired);
        QCOMPARE(r.message, QStringLiteral("登录已失效，记录已保存，重新登录后继续同步"));
        QCOMPARE(sentEventIds(), QStringList({"g1"}));
        QCOMPARE(queued("g1").value("syncState").toString(), QStringLiteral("authRequired"));
        QCOMPARE(queued("g1").value("lastStatus").toInt(), 401);

        server->clearRequests();
        server->setHandler([](const ReceivedRequest &) { return ScriptedReply::ok(); });
        const SyncResult after = await(sync().syncAll(kUser, kChild));
        QCOMPARE(after.state, SyncState::synced);
        QCOMPARE(sentEventIds(), QStringList({"g1", "g2"}));
        QVERIFY(queue().isEmpty());
    }

    void unreadableQueueFailsTheRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << "[{\"id\":";
        QTest::newRow("not an array") << "{\"id\":\"a\"}";
        // Valid JSON and an array, but the record's data is a string. One bad record makes the
        // whole queue unreadable, so it is not skipped.
        QTest::newRow("data not an object")
            << R"([{"id":"a","userId":1,"childId":2,"type":"game_records","data":"x","syncState":"pending"}])";
    }

    void unreadableQueueFailsTheRun()
    {
        QFETCH(QString, text);
        // Written straight to the store, because adding records through the storage service would
        // not produce such text.
        fixture->store->setString("pending_sync", text);
        const SyncResult r = await(sync().syncAll(kUser, kChild));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, QStringLiteral("记录同步失败：未确认为网络中断"));
        // The records can't be counted, yet the result says 1 and not 0, so the caller doesn't
        // take the queue for empty.
        QCOMPARE(r.remainingCount, 1);
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(*fixture->store->getString("pending_sync"), text); // never repaired
    }

    void runsOfOneScopeAreSerialisedAndScopesRunSideBySide()
    {
        server->setHandler([](const ReceivedRequest &) {
            ScriptedReply r = ScriptedReply::ok();
            // The delay keeps the first run waiting for its answer while the second is started.
            // Without serialising, the second would read the queue with the record still in it and
            // send it twice.
            r.delayMs = 300;
            return r;
        });
        enqueue(pending::kGameRecords, game("same"));
        // Two runs for the same child issued together: the second sees the queue the first left.
        auto first = sync().syncAll(kUser, kChild);
        auto second = sync().syncAll(kUser, kChild);
        const SyncResult r1 = await(std::move(first));
        const SyncResult r2 = await(std::move(second));
        QCOMPARE(r1.syncedCount, 1);
        QCOMPARE(r2.syncedCount, 0);
        QCOMPARE(sentEventIds(), QStringList({"same"}));

        // Two children at once: their runs overlap on the server.
        server->clearRequests();
        std::atomic<int> concurrent{0};
        std::atomic<int> peak{0};
        server->setHandler([&concurrent, &peak](const ReceivedRequest &) {
            const int now = ++concurrent;
            int seen = peak.load();
            // Keeps the highest number of requests seen at once. If another thread changed peak in
            // between, the exchange fails and loads the new value into seen, so a higher peak is
            // not overwritten by a lower one.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Each request stays open long enough for the other to arrive. If the runs came one
            // after the other, concurrent would go back to 0 in between and the peak would be 1.
            QThread::msleep(300);
            --concurrent;
            return ScriptedReply::ok();
        });
        enqueue(pending::kGameRecords, game("child2"));
        enqueue(pending::kGameRecords, QJsonObject{{"eventId", "child3"}, {"userId", kUser}, {"childId", 3}});
        auto a = sync().syncAll(kUser, kChild);
        auto b = sync().syncAll(kUser, 3);
        await(std::move(a));
        await(std::move(b));
        QCOMPARE(peak.load(), 2);
    }

    void aRunThatThrowsDoesNotBlockTheNextRun_data()
    {
        QTest::addColumn<bool>("applicationError");
        QTest::newRow("error of the application") << true;
        QTest::newRow("something else") << false;
    }

    // The sign-out action run on a 401 throws inside the run; the next run of the child still
    // starts and sends what waits.
    void aRunThatThrowsDoesNotBlockTheNextRun()
    {
        QFETCH(bool, applicationError);
        client->setOnUnauthorized(applicationError ? &signOutFailsWithStateError : &signOutFailsWithSomethingElse);
        enqueue(pending::kGameRecords, game("g1"));
        enqueue(pending::kGameRecords, game("g2"));
        // Owned by the handler as well, since the server keeps the handler after this test
        // function has returned. exchange(false) gives true once, so just the first request gets
        // the 401.
        auto first = std::make_shared<std::atomic<bool>>(true);
        server->setHandler([first](const ReceivedRequest &) {
            if (first->exchange(false))
                return ScriptedReply::envelope(401, false, {}, "UNAUTHORIZED", QStringLiteral("登录已过期"));
            return ScriptedReply::ok();
        });
        // settleWithin is used instead of await because both outcomes of a mistake must end the
        // test: a run that throws and a run that does not finish. Each shows as an empty result.
        const std::optional<SyncResult> failing = settleWithin(sync().syncAll(kUser, kChild));
        const std::optional<SyncResult> next = settleWithin(sync().syncAll(kUser, kChild));
        QVERIFY2(next, "the next run of the child never started");
        QCOMPARE(next->state, SyncState::synced);
        QVERIFY(queue().isEmpty());
        QVERIFY2(failing, "the run threw to its caller");
        // The exact state is left open; what matters is that a run which ended in an exception
        // does not report success.
        QVERIFY(failing->state != SyncState::synced);
    }

    void aSessionChangeStopsTheRun_data()
    {
        QTest::addColumn<bool>("secondRunQueued");
        QTest::newRow("between two records") << false;
        QTest::newRow("with another run of the child queued") << true;
    }

    // Account 1 signs out and account 2 signs in while a record of account 1 is on its way: the
    // run sends nothing more, with either token; the records it has not sent wait as they were
    // and go out once account 1 is back.
    void aSessionChangeStopsTheRun()
    {
        QFETCH(bool, secondRunQueued);
        client->setToken(QStringLiteral("t1"));
        for (const QString id : {"g1", "g2", "g3"})
            enqueue(pending::kGameRecords, game(id));
        // Taken before the run, so the records left afterwards can be compared field by field,
        // including retry counts and times.
        const QList<QJsonObject> before = queue();
        HeldServer held;
        server->setHandler(held.handler([](const ReceivedRequest &) { return ScriptedReply::ok(); }));

        auto running = sync().syncAll(kUser, kChild);
        // The second run is started while the first holds the child's turn, so it begins after the
        // session has changed.
        std::optional<QCoro::Task<SyncResult>> queuedRun;
        if (secondRunQueued)
            queuedRun.emplace(sync().syncAll(kUser, kChild));
        // Once the request has arrived, g1 is known to carry t1. The token is changed after that
        // and the request released last; in another order the run could send g2 with t1 before the
        // change.
        QVERIFY(QTest::qWaitFor([this] { return server->requests().size() == 1; }, 20000));
        client->setToken(QStringLiteral("t2"));
        held.released = true;
        const SyncResult r = await(std::move(running));
        QCOMPARE(r.state, SyncState::authRequired);
        QCOMPARE(r.syncedCount, 1); // g1 went out with its own token and was accepted
        if (queuedRun) {
            const SyncResult q = await(std::move(*queuedRun));
            QCOMPARE(q.state, SyncState::authRequired);
            QCOMPARE(q.syncedCount, 0);
        }
        QCOMPARE(sentEventIds(), QStringList({"g1"}));
        // mid(1) drops g1, which was accepted, and leaves g2 and g3 exactly as they were queued.
        QCOMPARE(queue(), before.mid(1)); // untouched: no failure, no retry time

        server->clearRequests();
        client->setToken(QStringLiteral("t1"));
        const SyncResult back = await(sync().syncAll(kUser, kChild));
        QCOMPARE(back.state, SyncState::synced);
        QCOMPARE(sentEventIds(), QStringList({"g2", "g3"}));
        QVERIFY(queue().isEmpty());
    }

    // The same inside the daily-plan version recovery: no plan is fetched with the new token.
    void aSessionChangeStopsTheVersionRecovery()
    {
        client->setToken(QStringLiteral("t1"));
        enqueue(pending::kDailyTaskRecords, dailyTask("d1", 1));
        enqueue(pending::kGameRecords, game("g2"));
        const QList<QJsonObject> before = queue();
        HeldServer held;
        server->setHandler(held.handler([](const ReceivedRequest &req) {
            if (req.method == "GET")
                return ScriptedReply::ok(serverPlan(4));
            // The record is refused until it carries version 4, so the held first answer is the
            // 409 that starts the recovery. The game record has another path and gets the plain
            // success.
            if (req.path.endsWith("/daily-plans/complete") && req.jsonBody().value("version").toInt() != 4)
                return ScriptedReply::envelope(409, false, {}, "DAILY_PLAN_VERSION_AHEAD", QStringLiteral("计划已更新"));
            return ScriptedReply::ok(serverPlan(5));
        }));

        auto running = sync().syncAll(kUser, kChild);
        QVERIFY(QTest::qWaitFor([this] { return server->requests().size() == 1; }, 20000));
        client->setToken(QStringLiteral("t2"));
        held.released = true;
        const SyncResult r = await(std::move(running));
        QCOMPARE(r.state, SyncState::authRequired);
        // The one request is the first send of the record: after the 409 there is neither a GET
        // for the plan nor a send of g2.
        QCOMPARE(server->requests().size(), 1);
        // Even d1 is unchanged, although the server answered it with 409. No conflict is recorded,
        // because the recovery was cut short and its outcome is open.
        QCOMPARE(queue(), before);

        server->clearRequests();
        client->setToken(QStringLiteral("t1"));
        // With the first account back, the recovery runs from its start: version 1 is refused, the
        // plan is fetched, version 4 is accepted, and g2 follows.
        const SyncResult back = await(sync().syncAll(kUser, kChild));
        QCOMPARE(back.state, SyncState::synced);
        QVERIFY(queue().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
