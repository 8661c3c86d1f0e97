// Restarts: late records of yesterday's plan, and a server killed with SIGKILL between records.
#include "harness.h"
#include "plan_check.h"

#include <QtTest>

using namespace harness;

class ServerRestart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lateRecordsOfYesterdaysPlan() {
        // Yesterday: the server's clock one day behind.
        Server s({}, {"--clock-shift-seconds", "-86400"});
        const Server::Account a = s.registerAccount("late@example.com");
        const int child = s.createChild(a);
        const QJsonObject yesterday = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QVERIFY(planProblem(yesterday, child).isEmpty());
        QVERIFY(s.post("/characters/learn", firstLearning(yesterday, a.userId, 3, false), a.token).accepted());  // version 2

        s.restart();  // today
        const QJsonObject today = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QVERIFY(today.value("planId") != yesterday.value("planId"));
        QVERIFY(today.value("date").toString() > yesterday.value("date").toString());
        QCOMPARE(ints(task(today, "learn").value("charIds")), (QList<int>{1, 2, 3}));

        // A first learning of yesterday, answered offline against version 1, arrives today.
        const Reply late = s.post("/characters/learn", firstLearning(yesterday, a.userId, 1, true, 1), a.token);
        QVERIFY2(late.accepted(), late.raw.c_str());
        const QJsonObject dp = late.obj().value("dailyPlan").toObject();
        QCOMPARE(dp.value("planId"), yesterday.value("planId"));
        QCOMPARE(dp.value("date"), yesterday.value("date"));
        QVERIFY(ints(dp.value("completedNewCharIds")).contains(1));
        // Today's plan teaches the same character: it counts there too, with a new version.
        const QJsonObject todayAfter = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QVERIFY(ints(todayAfter.value("completedNewCharIds")).contains(1));
        QVERIFY(todayAfter.value("version").toInt() > today.value("version").toInt());

        // A stale completion of yesterday's plan is merged, never refused with VERSION_AHEAD.
        const QJsonObject done{{"eventId", yesterday.value("planId").toString() + ":learn:2"}, {"userId", a.userId}, {"childId", child},
                               {"planId", yesterday.value("planId")}, {"taskId", "learn"}, {"version", 1}, {"completedCharIds", QJsonArray{2}}};
        const Reply merged = s.post("/daily-plans/complete", done, a.token);
        QVERIFY2(merged.accepted(), merged.raw.c_str());
        QCOMPARE(merged.obj().value("planId"), yesterday.value("planId"));
        QVERIFY(ints(merged.obj().value("completedNewCharIds")).contains(2));
    }

    void nothingLostOrCountedTwiceAfterSigkill() {
        Server s;
        const Server::Account a = s.registerAccount("kill@example.com");
        const int child = s.createChild(a);
        const QJsonObject plan = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        const QJsonObject r1 = firstLearning(plan, a.userId, 1, true);
        const QJsonObject g1{{"eventId", uuid()}, {"occurredAt", "2026-01-05T08:00:00.000Z"}, {"userId", a.userId}, {"childId", child},
                             {"gameId", "find_char"}, {"score", 8}, {"correct", 8}, {"total", 10}, {"duration", 40}};
        QVERIFY(s.post("/characters/learn", r1, a.token).accepted());
        QVERIFY(s.post("/games/record", g1, a.token).accepted());
        s.killHard();
        s.start();
        // The application re-sends what it was not sure of, and goes on.
        const Reply again = s.post("/characters/learn", r1, a.token);
        QVERIFY2(again.accepted(), again.raw.c_str());
        QVERIFY(ints(again.obj().value("dailyPlan").toObject().value("completedNewCharIds")).contains(1));
        QVERIFY(s.post("/games/record", g1, a.token).accepted());
        const QJsonObject r2 = firstLearning(again.obj().value("dailyPlan").toObject(), a.userId, 2, true);
        QVERIFY(s.post("/characters/learn", r2, a.token).accepted());
        s.killHard();
        s.start();
        const QJsonObject after = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QCOMPARE(after.value("planId"), plan.value("planId"));
        QCOMPARE(ints(after.value("completedNewCharIds")), (QList<int>{1, 2}));
        QCOMPARE(after.value("version").toInt(), 3);
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", child), 2);
        QCOMPARE(s.count("SELECT COUNT(*) FROM game_records WHERE child_id = ?", child), 1);
        // Tokens and the certificate authority survive restarts.
        QVERIFY(s.get("/users/children", a.token).accepted());
    }
};

QTEST_GUILESS_MAIN(ServerRestart)
#include "tst_server_restart.moc"
