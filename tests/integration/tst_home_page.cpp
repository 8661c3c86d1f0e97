// The home page's combined load against the scriptable HTTPS server: its figures, which failures
// end in the error button and which only degrade, the five reads going out together, and the
// page's small rules (percent, layouts).
#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "data/models/curriculum.h"
#include "presentation/home/home_controller.h"
#include "support/scripted_player.h"
#include "support/services_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

// The test data tables keep their cells in QVariant, so the type must be known to the meta-object
// system before addColumn and QFETCH can use it, as failures_data and withoutTheServer_data do.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Builds a plan dated with the machine's current day, so the page takes it for today's. The ids in
// done are characters of the lesson already learned: with {1} out of the lesson's three, the page
// should count two new ones left.
QJsonObject planWith(const QJsonArray &done, bool withReview = true)
{
    QJsonObject plan = planJson(ServicesEnv::childId, QDate::currentDate().toString(Qt::ISODate));
    // Keeps the first task and drops the rest, the review task among them. insert replaces the
    // value under an existing key, so the plan still has one task list.
    if (!withReview)
        plan.insert("tasks", QJsonArray{plan.value("tasks").toArray().at(0)});
    plan.insert("completedNewCharIds", done);
    return plan;
}

// A ready page over its own server, store and audio. The order of the members matters: scope is
// built from env, and page, declared last, is destroyed first, while the scope and audio it was
// given still exist.
struct Home {
    ServicesEnv env;
    PlayerScript script;
    AudioPlayerManager audio{script.factory()};
    std::unique_ptr<AppScope> scope =
        std::make_unique<AppScope>(AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr});
    std::unique_ptr<HomeController> page = std::make_unique<HomeController>();

    // Scripts a day on which everything succeeds. Setting a route again replaces its reply, so a
    // test changes one route after construction and before open(), and the other reads keep
    // working.
    Home()
    {
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        // 1, 2 and 3 are the lesson's characters and 32 belongs to the review task. They are asked
        // for one by one when the plan's content is fetched ahead, not by the page's own five
        // reads.
        for (int id : {1, 2, 3, 32})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        // Three different numbers, so a figure read from the wrong member would show.
        env.routes->set("GET", "/stats/overview",
                        ScriptedReply::ok(QJsonObject{{"studyStreak", 4}, {"totalLearned", 15}, {"totalMastered", 6}}));
        env.routes->set("GET", "/stats/daily", ScriptedReply::ok(QJsonObject{{"gamesPlayed", 2}}));
        env.routes->set("GET", "/stats/weak-chars", ScriptedReply::ok(QJsonArray{QJsonObject{{"char", "日"}}}));
        env.routes->set("GET", "/characters/review/list", ScriptedReply::ok(QJsonArray{characterJson(31)}));
        env.routes->set("GET", "/characters/31", ScriptedReply::ok(characterJson(31)));
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({1})));
        bind();
    }
    // Gives the page what it works with before componentComplete() starts the load. The
    // constructor and restartWith() share it, so a restarted page is set up exactly like the
    // first.
    void bind()
    {
        page->setAudio(&audio);
        page->setScope(scope.get());
        page->setUserId(ServicesEnv::userId);
        page->setChildId(ServicesEnv::childId);
    }
    // The application starts again over the same device with the given client.
    void restartWith(ApiClient *client)
    {
        // The old page goes before the old scope, because it still holds a pointer to that scope.
        // The store is passed on unchanged, so whatever the first run kept is there for the
        // second.
        page = std::make_unique<HomeController>();
        scope = std::make_unique<AppScope>(AppScope::Overrides{client, env.store.store.get(), nullptr});
        bind();
    }
    // Starts the load and waits for its end. True means only that loaded was emitted, which also
    // happens when the load fails, so callers check error() themselves. False means ten seconds
    // passed without the signal.
    bool open()
    {
        // The spy has to exist before the load starts, or an early signal would be missed.
        QSignalSpy loaded(page.get(), &HomeController::loaded);
        page->componentComplete();
        return loaded.wait(10000);
    }
};

} // namespace

// Each test or data row that loads the page makes its own Home, so kept data, routes and the list
// of received requests do not carry over from one row to the next.
class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    // The whole is 1500 characters. 15 / 1500 gives 0.01 and 1%, and results are held between 0
    // and 1, so 3000 learned still reads 100% and -5 reads 0%.
    void percentOfTheCurriculum_data()
    {
        QTest::addColumn<int>("learned");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("ratio");
        QTest::newRow("none") << 0 << 0 << 0.0;
        QTest::newRow("15 is 1%") << 15 << 1 << 0.01;
        // 1499 / 1500 is 99.93%, which rounds to 100 while the ratio stays just under 1. The two
        // functions are therefore checked separately.
        QTest::newRow("1499 rounds up") << 1499 << 100 << 1499 / 1500.0;
        QTest::newRow("beyond the curriculum") << 3000 << 100 << 1.0;
        QTest::newRow("a negative figure") << -5 << 0 << 0.0;
    }
    // QCOMPARE allows doubles a small relative difference, but next to 0.0 that tolerance
    // vanishes, so the rows expecting zero need an exact zero.
    void percentOfTheCurriculum()
    {
        QFETCH(int, learned);
        QFETCH(int, percent);
        QFETCH(double, ratio);
        QCOMPARE(learnedPercent(learned), percent);
        QCOMPARE(learnedRatio(learned), ratio);
    }

    // "今天这样学" ticks a step only when today's characters went through it today; characters a
    // new day's plan lists as done were learned on an earlier day.
    void stepsTickOnlyWhatWasDoneToday_data()
    {
        QTest::addColumn<QJsonArray>("done");
        QTest::addColumn<QJsonArray>("progress"); // [charId, right today, wrong today] each
        QTest::addColumn<QString>("ticks");       // recognize, practice, write, test
        QTest::newRow("a new day, nothing yet") << QJsonArray{} << QJsonArray{} << "----";
        // Both characters have progress entries, but with no answers today; being listed as done
        // is not enough for a tick.
        QTest::newRow("two learned yesterday, the third not yet")
            << QJsonArray{1, 2} << QJsonArray{QJsonArray{1, 0, 0}, QJsonArray{2, 0, 0}} << "----";
        QTest::newRow("everything learned before today") << QJsonArray{1, 2, 3} << QJsonArray{} << "----";
        QTest::newRow("one of three answered") << QJsonArray{1} << QJsonArray{QJsonArray{1, 1, 0}} << "----";
        // Each of the three was answered today, which ticks the first three steps. Character 2 has
        // two wrong answers and no right one, so the test step stays open.
        QTest::newRow("all answered today, one still wrong")
            << QJsonArray{1, 3} << QJsonArray{QJsonArray{1, 1, 0}, QJsonArray{2, 0, 2}, QJsonArray{3, 1, 1}} << "xxx-";
        // 1 and 2 count as covered from before, and 3 was answered right today, so one answer
        // completes all four steps. The row with everything learned earlier shows that without any
        // answer today nothing ticks.
        QTest::newRow("yesterday's two and today's third")
            << QJsonArray{1, 2, 3} << QJsonArray{QJsonArray{3, 1, 0}} << "xxxx";
    }
    void stepsTickOnlyWhatWasDoneToday()
    {
        QFETCH(QJsonArray, done);
        QFETCH(QJsonArray, progress);
        QFETCH(QString, ticks);
        Home home;
        QJsonObject plan = planWith(done);
        QJsonArray entries;
        // Turns each short triple into a progress entry as the server sends it: [2, 0, 2] becomes
        // character 2 with no right and two wrong answers today.
        for (const QJsonValue &p : progress) {
            const QJsonArray e = p.toArray();
            entries.append(QJsonObject{{"charId", e.at(0)}, {"todayCorrectCount", e.at(1)}, {"todayWrongCount", e.at(2)},
                                       {"lastResult", QJsonValue::Null}, {"nextReview", QJsonValue::Null}});
        }
        plan.insert("characterProgress", entries);
        home.env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
        QVERIFY(home.open());
        QCOMPARE(home.page->error(), QString());
        QString shown;
        // One letter for each row in screen order. Comparing the whole string also checks that
        // there are exactly four rows.
        for (const QVariant &row : home.page->journeyRows())
            shown += row.toMap().value("done").toBool() ? 'x' : '-';
        QCOMPARE(shown, ticks);
    }

    // Answers made on this device and still waiting in the queue count for today too.
    void stepsCountAnswersStillQueued()
    {
        const DailyPlan plan = DailyPlan::fromJson(planWith({}));
        QCOMPARE(todayStepsDone(plan), (QList<bool>{false, false, false, false}));
        // The first list holds the characters answered right and the second those answered wrong
        // with their count. 3 has just one wrong answer, so the first three steps tick and the
        // test step does not.
        const DailyPlan answered = plan.withPendingOverlay({1, 2}, {{3, 1}});
        QCOMPARE(todayStepsDone(answered), (QList<bool>{true, true, true, false}));
        // A second overlay on top of the first: once 3 is also right, the last step ticks. With no
        // plan at all, the next check expects four open steps and not an empty list.
        QCOMPARE(todayStepsDone(answered.withPendingOverlay({1, 2, 3}, {})), (QList<bool>{true, true, true, true}));
        QCOMPARE(todayStepsDone(std::nullopt), (QList<bool>{false, false, false, false}));
    }

    // Checks both sides of each limit: 390 is the first width that is not compact and 640 the
    // first with three columns. A failed weak-character read shows "--" even when a count is at
    // hand, while a missing count without a failure shows "0".
    void layouts()
    {
        QVERIFY(HomeController::compactForWidth(389));
        QVERIFY(!HomeController::compactForWidth(390));
        QCOMPARE(HomeController::journeySteps(true), (QStringList{"认", "练", "写", "测"}));
        QCOMPARE(HomeController::journeySteps(false), (QStringList{"认一认", "练一练", "写一写", "测一测"}));
        QCOMPARE(HomeController::gridColumnsForWidth(639), 2);
        QCOMPARE(HomeController::gridColumnsForWidth(640), 3);
        QCOMPARE(homeWeakCharsValue(7, false), "7");
        QCOMPARE(homeWeakCharsValue(std::nullopt, false), "0");
        QCOMPARE(homeWeakCharsValue(7, true), "--");
    }

    // The expected values follow from the routes Home sets: three lesson characters less the
    // finished one leave 2, the weak list has one entry, and 15 of 1500 is 1%.
    void figuresFromTheCombinedLoad()
    {
        Home home;
        QVERIFY(home.open());
        HomeController &c = *home.page;
        QCOMPARE(c.error(), QString());
        QCOMPARE(c.studyStreak(), 4);
        QCOMPARE(c.totalLearned(), 15);
        QCOMPARE(c.totalMastered(), 6);
        QCOMPARE(c.reviewCount(), 2); // the review task's two characters, not the list's one
        QCOMPARE(c.todayNewCount(), 2);
        QCOMPARE(c.gamesPlayed(), 2);
        QCOMPARE(c.weakValue(), "1");
        QCOMPARE(c.headerLine(), "今天安排了 2 个新字，先完成这节课。");
        QCOMPARE(c.mainActionLabel(), "开始今天这节课");
        QCOMPARE(c.courseBadge(), "第 1 册 · 单元 1 · 第 1 课");
        QCOMPARE(c.courseTitle(), "第一课");
        QCOMPARE(c.progressLine(), "已经点亮 1% 的识字地图");
        // The page does not navigate itself; open() on the controller just emits the path for the
        // view to follow.
        QSignalSpy went(&c, &HomeController::navigationRequested);
        c.open("/map");
        QCOMPARE(went.first().first().toString(), "/map");
    }

    // Figures beyond the int range show as its largest value, never wrapped round to below zero.
    void hugeFiguresNeverShowNegative_data()
    {
        // The figures are doubles because JSON numbers are. Converting a double beyond the int
        // range is undefined in C++, so the limit has to be applied before the conversion.
        // 2147483647 is the largest int and must pass unchanged, while 2147483648 is the first
        // value to be cut.
        QTest::addColumn<double>("figure");
        QTest::addColumn<int>("shown");
        QTest::newRow("2^31") << 2147483648.0 << 2147483647;
        QTest::newRow("3e9") << 3e9 << 2147483647;
        QTest::newRow("1e300") << 1e300 << 2147483647;
        QTest::newRow("2^31 - 1") << 2147483647.0 << 2147483647;
    }
    void hugeFiguresNeverShowNegative()
    {
        QFETCH(double, figure);
        QFETCH(int, shown);
        Home home;
        home.env.routes->set("GET", "/stats/overview",
                             ScriptedReply::ok(QJsonObject{{"studyStreak", figure}, {"totalLearned", figure}, {"totalMastered", figure}}));
        home.env.routes->set("GET", "/stats/daily", ScriptedReply::ok(QJsonObject{{"gamesPlayed", figure}}));
        QVERIFY(home.open());
        HomeController &c = *home.page;
        QCOMPARE(c.error(), QString());
        QCOMPARE(c.studyStreak(), shown);
        QCOMPARE(c.totalLearned(), shown);
        QCOMPARE(c.totalMastered(), shown);
        QCOMPARE(c.gamesPlayed(), shown);
        QCOMPARE(c.progressLine(), "已经点亮 100% 的识字地图");
    }

    void todaysLessonDoneAndNoReviewTask()
    {
        Home home;
        // All three characters are done and the review task is left out, so the review count has
        // to fall back to the length of the review list, which holds one character.
        home.env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({1, 2, 3}, false)));
        QVERIFY(home.open());
        HomeController &c = *home.page;
        QCOMPARE(c.todayNewCount(), 0);
        QCOMPARE(c.headerLine(), "今天的新字已经完成，可以去复习和读绘本。");
        QCOMPARE(c.heroLine(), "今天主课已经完成，现在适合去复习、读绘本，或者回看成长进度。");
        QCOMPARE(c.mainActionLabel(), "继续今天的学习");
        QCOMPARE(c.reviewCount(), 1); // the review list's length
    }

    // The weak-character read may fail alone; a failure of any of the other four ends in the
    // page's error. A reply of the wrong shape counts as a failure even when it arrives with
    // success.
    void failures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("pageFails");
        QTest::newRow("weak characters fail: only their figure")
            << "/stats/weak-chars" << ScriptedReply::envelope(500, false) << false;
        QTest::newRow("weak characters of the wrong shape: only their figure")
            << "/stats/weak-chars" << ScriptedReply::ok(QJsonObject{}) << false;
        QTest::newRow("overview fails") << "/stats/overview" << ScriptedReply::envelope(500, false) << true;
        QTest::newRow("overview of the wrong shape")
            << "/stats/overview" << ScriptedReply::ok(QJsonObject{{"totalLearned", "很多"}}) << true;
        QTest::newRow("daily statistics fail") << "/stats/daily" << ScriptedReply::envelope(503, false) << true;
        QTest::newRow("review list malformed") << "/characters/review/list" << ScriptedReply::ok(QJsonArray{3}) << true;
        QTest::newRow("no plan") << "/daily-plans/current" << ScriptedReply::envelope(500, false) << true;
    }
    // The reply is changed before the first load, so the device has nothing kept to fall back on.
    // That is why a 500 or 503 shows the error here, while withoutTheServer() expects kept
    // figures.
    void failures()
    {
        QFETCH(QString, route);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, pageFails);
        Home home;
        home.env.routes->set("GET", route, reply);
        QVERIFY(home.open());
        HomeController &c = *home.page;
        if (pageFails) {
            QCOMPARE(c.error(), "首页数据加载失败，请检查网络后重试");
            return;
        }
        QCOMPARE(c.error(), QString());
        QVERIFY(c.weakFailed());
        QCOMPARE(c.weakValue(), "--");
        QCOMPARE(c.weakNote(), "接口错误");
        QCOMPARE(c.totalLearned(), 15);
    }

    void theFiveReadsGoOutTogether()
    {
        Home home;
        // Every reply is held back. If the page waited for one answer before sending the next
        // read, the server would see a single request and the count below would stay under five.
        for (const char *route : {"/stats/overview", "/stats/daily", "/stats/weak-chars", "/characters/review/list",
                                  "/daily-plans/current"})
            home.env.routes->set("GET", route, ScriptedReply::silence());
        QSignalSpy loaded(home.page.get(), &HomeController::loaded);
        home.page->componentComplete();
        // No answer has come, yet every read has arrived.
        QTRY_COMPARE(home.env.server.requests().size(), 5);
        QVERIFY(loaded.isEmpty());
        home.env.server.releaseHeld();
        QVERIFY(loaded.wait(30000));
    }

    // The first failure ends the wait: the error shows while the other reads are still held.
    void theFirstFailureEndsTheWait_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("overview") << "/stats/overview" << ScriptedReply::envelope(500, false);
        QTest::newRow("daily statistics") << "/stats/daily" << ScriptedReply::envelope(503, false);
        QTest::newRow("review list") << "/characters/review/list" << ScriptedReply::ok(QJsonArray{3});
        QTest::newRow("plan") << "/daily-plans/current" << ScriptedReply::envelope(500, false);
    }
    void theFirstFailureEndsTheWait()
    {
        QFETCH(QString, failing);
        QFETCH(ScriptedReply, reply);
        Home home;
        for (const char *route : {"/stats/overview", "/stats/daily", "/stats/weak-chars", "/characters/review/list",
                                  "/daily-plans/current"})
            home.env.routes->set("GET", route, route == failing ? reply : ScriptedReply::silence());
        QSignalSpy loaded(home.page.get(), &HomeController::loaded);
        home.page->componentComplete();
        QVERIFY(loaded.wait(15000));
        QCOMPARE(home.page->error(), "首页数据加载失败，请检查网络后重试");
        QVERIFY(!home.page->loading());
        // The held reads end later and change nothing.
        home.env.server.releaseHeld();
        // Gives the released reads time to end. A second loaded signal or a changed error would
        // then show in the checks below.
        QTest::qWait(200);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(home.page->error(), "首页数据加载失败，请检查网络后重试");
    }

    // Without the server the page shows the figures and plan it had last, marked as kept; a
    // device that never had them shows the page's error with its retry.
    void withoutTheServer_data()
    {
        QTest::addColumn<bool>("seenBefore");
        QTest::addColumn<ScriptedReply>("reply"); // status 0: nothing listens
        QTest::addColumn<bool>("shown");
        // Status 0 is this test's own mark: it is not sent by the server but makes the test
        // restart with the client that reaches nothing.
        ScriptedReply unreachable;
        unreachable.status = 0;
        QTest::newRow("unreachable after a day of use") << true << unreachable << true;
        QTest::newRow("server failing after a day of use") << true << ScriptedReply::envelope(503, false) << true;
        QTest::newRow("connections dropped after a day of use") << true << ScriptedReply::drop() << true;
        // A 400 means the server answered and said no, so kept figures must not cover it, although
        // the device has them.
        QTest::newRow("a refusal is shown as one") << true << ScriptedReply::envelope(400, false, {}, {}, "参数错误")
                                                   << false;
        QTest::newRow("unreachable on the first start") << false << unreachable << false;
    }
    void withoutTheServer()
    {
        QFETCH(bool, seenBefore);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, shown);
        Home home;
        if (seenBefore) {
            // The first load fills the store; the restart below then has something to fall back
            // on.
            QVERIFY(home.open());
            QVERIFY(!home.page->offline());
            QCOMPARE(home.page->totalLearned(), 15);
        }
        if (reply.status == 0) {
            home.restartWith(home.env.offline.get());
        } else {
            for (const char *route : {"/stats/overview", "/stats/daily", "/stats/weak-chars", "/characters/review/list",
                                      "/daily-plans/current"})
                home.env.routes->set("GET", route, reply);
            home.restartWith(home.env.client.get());
        }
        QVERIFY(home.open());
        HomeController &c = *home.page;
        if (!shown) {
            QCOMPARE(c.error(), "首页数据加载失败，请检查网络后重试");
            QVERIFY(!c.offline());
            return;
        }
        QCOMPARE(c.error(), QString());
        QVERIFY(c.offline());
        QCOMPARE(c.offlineNotice(), "现在连不上网络，先用上次保存的内容学习");
        QCOMPARE(c.studyStreak(), 4);
        QCOMPARE(c.totalLearned(), 15);
        QCOMPARE(c.gamesPlayed(), 2);
        QCOMPARE(c.todayNewCount(), 2);
        QCOMPARE(c.courseBadge(), "第 1 册 · 单元 1 · 第 1 课");
        QCOMPARE(c.weakValue(), "1");
        QVERIFY(!c.weakFailed());
        // The server is back: the next load is fresh and no longer marked.
        if (reply.status != 0) {
            // 18 differs from the kept 15, so a page still showing its old figures would fail.
            home.env.routes->set("GET", "/stats/overview", ScriptedReply::ok(QJsonObject{{"totalLearned", 18}}));
            home.env.routes->set("GET", "/stats/daily", ScriptedReply::ok(QJsonObject{}));
            home.env.routes->set("GET", "/stats/weak-chars", ScriptedReply::ok(QJsonArray{}));
            home.env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({1})));
            home.env.routes->set("GET", "/characters/review/list", ScriptedReply::ok(QJsonArray{characterJson(31)}));
            QSignalSpy loaded(home.page.get(), &HomeController::loaded);
            c.reload();
            QVERIFY(loaded.wait(10000));
            QVERIFY(!c.offline());
            QCOMPARE(c.totalLearned(), 18);
            QCOMPARE(c.weakValue(), "0");
        }
    }

    // A plan fetched from the server brings what its lesson and review need offline: the lesson's
    // volume and characters and every task character's record are kept on the device.
    void thePlanFetchesItsLessonAhead()
    {
        Home home;
        QVERIFY(home.open());
        LocalStorageService storage = home.env.storage();
        // The fetch ahead may still be running when loaded is emitted, so these checks retry until
        // the records arrive.
        QTRY_VERIFY(storage.getCurriculumVolume(ServicesEnv::userId, ServicesEnv::childId, 1).has_value());
        // The lesson's characters are looked up with the versions of the kept volume, so they must
        // have been stored under the same versions.
        const CurriculumVolume volume =
            CurriculumVolume::fromJson(*storage.getCurriculumVolume(ServicesEnv::userId, ServicesEnv::childId, 1));
        QTRY_COMPARE(storage
                         .getCurriculumLessonCharacters(ServicesEnv::userId, ServicesEnv::childId, 1, 1, 1,
                                                        volume.curriculumVersion, volume.contentVersion)
                         .size(),
                     3);
        // The review's 31 came with the review list; 32 only through the fetch ahead.
        for (int id : {1, 2, 3, 31, 32})
            QTRY_VERIFY2(storage.getKeptAnswer(QStringLiteral("character_%1").arg(id)).has_value(),
                         qPrintable(QString::number(id)));
    }

    void anotherChildReloads()
    {
        Home home;
        QVERIFY(home.open());
        QVERIFY(home.page->hasPlan());
        QSignalSpy loaded(home.page.get(), &HomeController::loaded);
        // Changed before the id is set, so 300 can appear only through a new load.
        home.env.routes->set("GET", "/stats/overview", ScriptedReply::ok(QJsonObject{{"totalLearned", 300}}));
        home.page->setChildId(ServicesEnv::childId); // the same child: nothing happens
        QTest::qWait(100);
        QVERIFY(loaded.isEmpty());
        home.page->setChildId(ServicesEnv::childId + 1);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(home.page->totalLearned(), 300);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because a Q_OBJECT class defined in a source file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestHomePage)
#include "tst_home_page.moc"
