// End to end against the reference server: a new account and child, today's plan and its lesson
// opened online, the same lesson again with the server stopped (from the device copies), and a
// learning answer recorded offline that reaches the server once it is back.
#include "data/api/api_client.h"
#include "data/api/character_api.h"
#include "data/api/curriculum_api.h"
#include "data/api/daily_plan_api.h"
#include "support/reference_server.h"
#include "support/store_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QTest>

using namespace mt;
using namespace mt::test;


// Runs one user's story in a single test, where each stage feeds the next: the registration yields
// the token and user id, the child yields the id the client sends along, and the plan yields the
// lesson to open and the task to answer. The plan, curriculum and character services share one
// client and one store, so what is fetched online is there once the server stops. The answer
// queued in that store is later replayed by a plain plan request. The stages can't be reordered:
// the offline part needs copies made by the online part.
class TestServicesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void lessonOnlineThenOfflineAndARecordThatArrivesLater()
    {
        ScopedClock clock(QDateTime::currentDateTimeUtc());
        StoreFixture store;
        ReferenceServer server(store.dir->path() + "/server");
        // Port 0 lets the system choose a free port. The chosen one goes into the base URL below.
        QVERIFY(server.start(0) > 0);

        ApiClientSettings settings;
        settings.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(server.port()));
        settings.extraCaCertificates = QSslCertificate::fromPath(server.caFile());
        // Without the server's certificate authority each request would fail in TLS, so an
        // unreadable file is caught here, where the cause is still visible.
        QVERIFY(!settings.extraCaCertificates.isEmpty());
        ApiClient client(settings);

        // A new account with one child.
        const QString email = QStringLiteral("parent@example.cn");
        QVERIFY(await(client.post("/users/email/send-code", QJsonValue(QJsonObject{{"email", email}}))).isAccepted());
        // The code can be read from the server just because send-code was accepted before.
        const ApiResponse registered = await(client.post(
            "/users/email/register",
            QJsonValue(QJsonObject{
                {"email", email}, {"code", server.lastCode(email)}, {"password", "secret-pass-1"}, {"nickname", "家长"}})));
        QVERIFY2(registered.isAccepted(), qPrintable(registered.error.value_or("")));
        // The token has to be set before the child is created, and the child id before the plan is
        // requested.
        client.setToken(registered.data.toObject().value("token").toString());
        const qint64 userId = registered.data.toObject().value("userId").toInteger();
        const ApiResponse child =
            await(client.post("/users/children", QJsonValue(QJsonObject{{"userId", userId}, {"name", "小明"}})));
        QVERIFY(child.isAccepted());
        const int childId = child.data.toObject().value("id").toInt();
        client.setChildId(childId);

        // Online: today's plan and its lesson.
        DailyPlanApi plans(&client, store.service());
        const DailyPlan plan = await(plans.getCurrent(userId));
        CurriculumLessonSelection selection;
        selection.volume = plan.course.volume;
        selection.unit = plan.course.unit;
        selection.lesson = plan.course.lesson;
        CurriculumApi curriculum(&client, store.service());
        const CurriculumLessonSession online = await(curriculum.getLesson(selection, userId));
        QVERIFY(!online.usedCache);
        QVERIFY(!online.notice);
        QCOMPARE(online.characters.size(), 3);
        // If the plan has no learn task this stays empty, and the comparison of ids with the three
        // lesson characters fails.
        DailyPlanTask learnTask;
        for (const DailyPlanTask &t : plan.tasks) {
            if (t.type == "learn")
                learnTask = t;
        }
        QList<qint64> lessonIds;
        for (const Character &c : online.characters)
            lessonIds.append(c.id);
        QCOMPARE(lessonIds, learnTask.charIds);

        // The server goes away: the lesson opens from the device copies.
        const int port = server.port();
        server.stop();
        const CurriculumLessonSession offline = await(curriculum.getLesson(selection, userId));
        QVERIFY(offline.usedCache);
        QVERIFY(offline.notice.value_or("").startsWith("当前使用离线课程：网络错误，请稍后重试"));
        QCOMPARE(offline.characters.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(offline.characters.at(i).pinyin, online.characters.at(i).pinyin);
        const DailyPlan cachedPlan = await(plans.getCurrent(userId));
        QCOMPARE(cachedPlan.planId, plan.planId);

        // A first learning answered offline: queued, counted locally.
        const int charId = learnTask.charIds.first();
        LearningAnswer answer;
        answer.charId = charId;
        answer.isCorrect = true;
        answer.quality = 4;
        answer.durationSeconds = 9;
        answer.userId = userId;
        answer.planId = plan.planId;
        answer.taskId = learnTask.taskId;
        // The answer carries the plan and content versions it was given under, so the server can
        // match it with its own plan when it arrives later.
        answer.expectedPlanVersion = plan.version;
        answer.curriculumVersion = plan.curriculumVersion;
        answer.contentVersion = plan.contentVersion;
        LocalStorageService storage = store.service();
        CharacterApi characters(&client, storage);
        const SyncResult recorded = await(characters.recordLearning(answer));
        QCOMPARE(recorded.state, SyncState::pending);
        // Pending and accepted together: the server has not seen the answer, yet it may count in
        // the local plan, which applyLearningResult does next.
        QVERIFY(recorded.targetAccepted);
        const DailyPlan local =
            await(plans.applyLearningResult(charId, true, cachedPlan, recorded, learnTask, userId));
        QVERIFY(local.localPendingCompletedIds.contains(charId));
        QVERIFY(!local.remainingFor(learnTask).contains(charId));
        QCOMPARE(storage.getPendingSync(userId, childId).size(), 1);

        // Back online on the same address, after the record's retry time: fetching today's plan
        // replays the queue first, and the server counts the answer.
        QCOMPARE(server.start(port), port);
        // A first failure is retried after 5 seconds, so 10 seconds make the record due. Without
        // this step the replay would skip it and the queue would not be empty.
        clock->advanceSecs(10);
        const DailyPlan after = await(plans.getCurrent(userId));
        QVERIFY(storage.getPendingSync(userId, childId).isEmpty());
        QVERIFY(after.completedNewCharIds.contains(charId));
        // The character has moved from the local pending list to the server's completed list, so
        // it is not held in both.
        QVERIFY(after.localPendingCompletedIds.isEmpty());
        QVERIFY(after.version > plan.version);
    }
};

QTEST_GUILESS_MAIN(TestServicesEndToEnd)
#include "tst_services_e2e.moc"
