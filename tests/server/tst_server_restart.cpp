// Restarts: late records of yesterday's plan, a server killed with SIGKILL between records, the streak and the
// weekly trend over days of a running clock, a data folder of the earlier schema, and one of an earlier
// curriculum order opened by the current one.
#include "harness.h"
#include "plan_check.h"

#include <QDate>
#include <QtTest>

#include <sqlite3.h>

using namespace harness;

constexpr int64_t kSchemaSteps = 6;  // the server's schema steps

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

    // A data folder made under an earlier order opens with the current curriculum: learned records follow
    // their characters to the characters' new ids; the records of a character that left are kept aside.
    void learnedRecordsFollowTheirCharactersToANewOrder() {
        // The earlier order: 月 and 日 trade places, 山 comes last, and 鼎 (not taught any more) stands third.
        QFile current(QStringLiteral(MINGTU_CONTENT_FILE));
        QVERIFY(current.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(current.readAll()).object();
        const QString currentVersion = doc.value("curriculumVersion").toString();
        QJsonArray chars = doc.value("characters").toArray();
        const auto setChar = [&](int id, const QString &ch) {
            QJsonObject c = chars[id - 1].toObject();
            c["char"] = ch;
            chars[id - 1] = c;
        };
        QCOMPARE(chars[0].toObject().value("char").toString() + chars[1].toObject().value("char").toString() +
                     chars[2].toObject().value("char").toString(),
                 QString("日月山"));
        const QString lastChar = chars[1499].toObject().value("char").toString();
        setChar(1, "月");
        setChar(2, "日");
        setChar(3, "鼎");
        setChar(1500, "山");
        doc["characters"] = chars;
        doc["curriculumVersion"] = "cur-earlier";
        QTemporaryDir dir;
        const QString oldFile = dir.path() + "/earlier.json";
        QFile out(oldFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
        out.close();

        Server s({}, {"--content", oldFile});
        const Server::Account a = s.registerAccount("order@example.com");
        const int child = s.createChild(a);
        const QJsonObject plan = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QCOMPARE(plan.value("curriculumVersion").toString(), QString("cur-earlier"));
        QCOMPARE(ints(task(plan, "learn").value("charIds")), (QList<int>{1, 2, 3}));
        // 月 (id 1) once wrong and then right, 日 (id 2) and 鼎 (id 3) right; 山 (id 1500) met in a review.
        for (const auto &[id, correct] : std::vector<std::pair<int, bool>>{{1, false}, {1, true}, {2, true}, {3, true}})
            QVERIFY(s.post("/characters/learn", firstLearning(plan, a.userId, id, correct), a.token).accepted());
        QJsonObject review = firstLearning(plan, a.userId, 1500, true);
        review["isReview"] = true;
        for (const char *key : {"planId", "taskId", "expectedPlanVersion", "curriculumVersion", "contentVersion"}) review.remove(key);
        QVERIFY(s.post("/characters/learn", review, a.token).accepted());

        s.restart();  // the current curriculum
        const std::string childQuery = "userId=" + std::to_string(a.userId) + "&childId=" + std::to_string(child);
        const Reply learned = s.get("/characters/learned/list?" + childQuery, a.token);
        QVERIFY2(learned.accepted(), learned.raw.c_str());
        QMap<QString, QJsonObject> byChar;
        for (const auto &v : learned.obj().value("list").toArray()) byChar.insert(v.toObject().value("char").toString(), v.toObject());
        QCOMPARE(QStringList(byChar.keys()), (QStringList{"山", "日", "月"}));
        struct Expect { QString ch; int id, correct, wrong; };
        for (const Expect &e : {Expect{"日", 1, 1, 0}, Expect{"月", 2, 1, 1}, Expect{"山", 3, 1, 0}}) {
            QCOMPARE(byChar[e.ch].value("id").toInt(), e.id);
            QCOMPARE(byChar[e.ch].value("correctCount").toInt(), e.correct);
            QCOMPARE(byChar[e.ch].value("wrongCount").toInt(), e.wrong);
        }
        // The answers moved too; the character that left has none counted, and nothing stays at its old id.
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ? AND char_id = 2", child), 2);
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ? AND char_id IN (1, 3)", child), 2);
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ? AND char_id = 1500", child), 0);
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", child), 4);
        QCOMPARE(s.count("SELECT COUNT(*) FROM progress WHERE child_id = ?", child), 3);
        QCOMPARE(s.get("/stats/daily?" + childQuery, a.token).obj().value("answers").toInt(), 4);  // 山's answer left with it
        QCOMPARE(s.count("SELECT COUNT(*) FROM meta WHERE key = 'retired_records/cur-earlier' AND value LIKE '%鼎%' AND ? > 0", child), 1);
        QVERIFY(byChar.value(lastChar).isEmpty());

        // Lesson (1,1,1) is done under the new ids: today's plan is made again and teaches the next lesson.
        const QJsonObject today = s.get("/daily-plans/current?childId=" + std::to_string(child), a.token).obj();
        QVERIFY(planProblem(today, child).isEmpty());
        QCOMPARE(today.value("curriculumVersion").toString(), currentVersion);
        QCOMPARE(ints(task(today, "learn").value("charIds")), (QList<int>{4, 5, 6}));
    }

    // Three days of lessons on the server's own clock, then a day off and a day back.
    void streakAndWeekAcrossDays() {
        Server s({}, {"--clock-shift-seconds", "-172800"});  // two days ago
        const Server::Account a = s.registerAccount("days@example.com");
        const int child = s.createChild(a);
        const std::string q = "?childId=" + std::to_string(child);
        // The record carries the test's real time; the server counts a time ahead of its clock as its now.
        auto learnToday = [&] {
            const QJsonObject plan = s.get("/daily-plans/current" + q, a.token).obj();
            int id = 0;
            for (int c : ints(task(plan, "learn").value("charIds")))
                if (!id && !ints(plan.value("completedNewCharIds")).contains(c)) id = c;
            return s.post("/characters/learn", firstLearning(plan, a.userId, id, true), a.token).accepted() ? plan.value("date").toString() : QString();
        };
        auto streak = [&] { return s.get("/stats/overview" + q, a.token).obj().value("studyStreak").toInt(); };
        QStringList days;
        days << learnToday();
        QCOMPARE(streak(), 1);
        s.restart({"--clock-shift-seconds", "-86400"});
        days << learnToday();
        QCOMPARE(streak(), 2);
        s.restart();
        QCOMPARE(streak(), 2);  // ends yesterday while today has nothing yet
        days << learnToday();
        QCOMPARE(streak(), 3);
        QVERIFY(!days.contains(QString()));
        QCOMPARE(QSet<QString>(days.begin(), days.end()).size(), 3);
        QCOMPARE(s.get("/stats/daily" + q, a.token).obj().value("newLearned").toInt(), 1);
        const QJsonObject week = s.get("/stats/weekly-trend" + q, a.token).obj();
        const QStringList dates = [&] { QStringList l; for (const auto &d : week.value("dates").toArray()) l << d.toString(); return l; }();
        QCOMPARE(dates.size(), 7);
        for (int i = 0; i < 7; ++i) QCOMPARE(week.value("counts")[i].toInt(), days.contains(dates[i]) ? 1 : 0);
        QVERIFY(dates.contains(days.last()));

        // Two days later with nothing learned in between: the streak is gone, the achievement stays.
        s.restart({"--clock-shift-seconds", "172800"});
        const QJsonObject o = s.get("/stats/overview" + q, a.token).obj();
        QCOMPARE(o.value("studyStreak").toInt(), 0);
        QCOMPARE(o.value("totalLearned").toInt(), 3);
        QCOMPARE(s.get("/stats/daily" + q, a.token).obj().value("newLearned").toInt(), 0);
        bool streak3 = false;
        for (const auto &x : s.get("/achievements/user" + q, a.token).obj().value("list").toArray())
            if (x.toObject().value("id") == "streak_3") streak3 = x.toObject().value("unlocked").toBool();
        QVERIFY(streak3);
    }

    // Failed sign-ins live in the database: a name longer than any address is never stored, a lock
    // outlasts a restart, and failures older than the window leave when the next one comes.
    void signInFailuresAreBounded() {
        Server s;
        const Server::Account a = s.registerAccount("bounded@example.com");
        const auto stored = [&] { return s.count("SELECT COUNT(*) FROM login_failures WHERE ? >= 0", 0); };
        struct Case {
            const char *name;
            QString username;
            int64_t storedAfter;
        };
        const QString longest = QString(242, 'x') + "@example.com";  // 254 characters, the longest address
        for (const Case &c : {Case{"half a megabyte", QString(500000, 'a'), 0}, Case{"one past the longest", "y" + longest, 0},
                              Case{"the longest address", longest, 1}, Case{"the same name again", longest.toUpper(), 2}}) {
            QCOMPARE(s.post("/users/login", {{"username", c.username}, {"password", "wrong-password"}}).status, 400);
            QVERIFY2(stored() == c.storedAfter, c.name);
        }
        for (int i = 0; i < 5; ++i) s.post("/users/login", {{"username", a.email}, {"password", "wrong-password"}});
        s.restart();
        QCOMPARE(s.post("/users/login", {{"username", a.email}, {"password", "secret-pass-1"}}).status, 429);
        s.restart({"--clock-shift-seconds", "960"});  // 16 minutes on: the window has passed
        QVERIFY(s.post("/users/login", {{"username", a.email}, {"password", "secret-pass-1"}}).accepted());
        QCOMPARE(s.post("/users/login", {{"username", "late@example.com"}, {"password", "wrong-password"}}).status, 400);
        QCOMPARE(stored(), 1);
    }

    // A data folder written by the server before the statistics tables opens and keeps everything.
    void landedDataFolderUpgrades() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/data";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::copy(QStringLiteral(MINGTU_SERVER_FIXTURES "/landed-server.sqlite3"), dir + "/mingtu.sqlite3"));
        QFile::setPermissions(dir + "/mingtu.sqlite3", QFile::ReadOwner | QFile::WriteOwner);
        Server s(dir);
        QCOMPARE(s.schemaVersion(), kSchemaSteps);
        const Reply login = s.post("/users/login", {{"username", "landed@example.com"}, {"password", "landed-pass-1"}});
        QVERIFY2(login.accepted(), login.raw.c_str());
        const QString token = login.obj().value("token").toString();
        const QJsonArray children = s.get("/users/children", token).data().toArray();
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[0].toObject().value("name").toString(), QStringLiteral("小明"));
        QCOMPARE(children[1].toObject().value("name").toString(), QStringLiteral("小红"));
        const QJsonArray learned = s.get("/characters/learned/list?childId=1", token).obj().value("list").toArray();
        QList<int> ids;
        for (const auto &c : learned) ids << c.toObject().value("id").toInt();
        QCOMPARE(ids, (QList<int>{40, 1, 2, 3}));  // by first-learned time: the review was dated earlier
        const QJsonObject o = s.get("/stats/overview?childId=1", token).obj();
        QCOMPARE(o.value("totalLearned").toInt(), 4);
        QCOMPARE(o.value("totalStars").toInt(), 4);       // three first right answers and one review
        QCOMPARE(o.value("totalStudyTime").toInt(), 3);   // 5 records of 30 s
        QCOMPARE(o.value("booksRead").toInt(), 1);
        QCOMPARE(s.get("/games/stats?childId=1", token).obj().value("totalGames").toInt(), 1);
        QCOMPARE(s.get("/stats/weak-chars?childId=1", token).data().toArray().size(), 1);  // character 2, once wrong
        // Records already applied stay applied: the same game eventId counts nothing twice.
        const QJsonObject g1{{"eventId", "g1"}, {"occurredAt", "2026-12-15T15:06:00.000Z"}, {"userId", 1}, {"childId", 1},
                             {"gameId", "find_char"}, {"score", 7}, {"correct", 7}, {"total", 10}, {"duration", 45}};
        QVERIFY(s.post("/games/record", g1, token).accepted());
        QCOMPARE(s.get("/games/stats?childId=1", token).obj().value("totalGames").toInt(), 1);
        // The new table works, and a second start leaves the schema as it is.
        QVERIFY(s.post("/ai/placement-test/complete", {{"childId", 1}, {"correctCount", 18}, {"totalQuestions", 20}, {"skipped", false}}, token).accepted());
        s.restart();
        QCOMPARE(s.schemaVersion(), kSchemaSteps);
        QCOMPARE(s.count("SELECT COUNT(*) FROM placement_results WHERE child_id = ?", 1), 1);
        QCOMPARE(s.count("SELECT COUNT(*) FROM learning_records WHERE child_id = ?", 1), 5);
    }
};

QTEST_GUILESS_MAIN(ServerRestart)
#include "tst_server_restart.moc"
