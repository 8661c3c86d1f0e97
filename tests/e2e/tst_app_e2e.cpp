// The application end to end: the real root view and pages over the root scope, against the
// reference server on loopback, with the token in a real secret service (run inside a private
// keyring session). A new parent registers with the code from the server's outbox, creates a
// child and reaches the home location; a restart arrives there again without signing in; when the
// server stops accepting the token the application returns to sign-in, remembering the location,
// and signing in again leads back there. A child then learns today's lesson (日, 月, 山) through the
// four steps with the server's real voices, and the server holds all three answers.

#include "app_e2e.h"

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/config/deployment.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/credential_store.h"
#include "data/local/preferences_store.h"
#include "presentation/home/home_controller.h"
#include "presentation/learn/learn_session_controller.h"
#include "presentation/map/growth_map_controller.h"
#include "presentation/parent/parent_report_controller.h"
#include "presentation/shell/app_context.h"
#include "presentation/shell/asset_network.h"
#include "presentation/widgets/stroke_guide_controller.h"
#include "state/auth_notifier.h"
#include "state/character_notifier.h"
#include "support/reference_server.h"
#include "support/test_env.h"
#include "ui/ui_harness.h"

#include <QQmlApplicationEngine>
#include <sqlite3.h>
#include <QQuickWindow>
#include <QSignalSpy>
#include <functional>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using namespace mt::test::e2e;

class TestAppEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        cacheHome_ = startRun();
    }

    void registerCreateChildRestartAndSignOutOn401()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;

        {
            App app(server);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QTRY_VERIFY(app.item("auth-account"));
            QCOMPARE(app.router()->location(), QStringLiteral("/login?from64=Lw"));
            app.grab(QStringLiteral("e2e_sign_in"));

            // Registration with the code the server mailed.
            app.click("auth-mode-switch");
            QTRY_VERIFY(app.item("send-email-code"));
            app.type("auth-account", kEmail);
            app.click("send-email-code");
            QTRY_VERIFY_WITH_TIMEOUT(!server.lastCode(kEmail).isEmpty(), 10000);
            QTRY_COMPARE(app.item("send-email-code")->property("text").toString().endsWith('s'), true);
            app.type("auth-code", server.lastCode(kEmail));
            app.type("auth-nickname", QStringLiteral("妈妈"));
            app.type("auth-password", kPassword);
            app.grab(QStringLiteral("e2e_register"));
            app.click("auth-submit");
            QTRY_VERIFY_WITH_TIMEOUT(app.auth()->isAuthenticated(), 20000);

            // No child yet: the child page, which creates the first one and moves on.
            QTRY_COMPARE(app.router()->path(), QStringLiteral("/children"));
            QTRY_VERIFY(app.item("child-name-input"));
            app.type("child-name-input", QStringLiteral("小明"));
            app.grab(QStringLiteral("e2e_child_selection"));
            app.click("child-create");
            QTRY_COMPARE_WITH_TIMEOUT(app.router()->location(), QStringLiteral("/"), 10000);
            QTRY_COMPARE(app.title(), QStringLiteral("首页"));
            QVERIFY(app.auth()->currentChildIdValue().isValid());
            app.grab(QStringLiteral("e2e_home"));
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));

            // Ctrl+Q closes the window, as its close button does.
            QTest::keyClick(app.window, Qt::Key_Q, Qt::ControlModifier);
            QTRY_VERIFY(!app.window->isVisible());
        }

        // A restart: the stored session brings the parent home without signing in.
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QCOMPARE(app.router()->location(), QStringLiteral("/"));
            QTRY_COMPARE(app.title(), QStringLiteral("首页"));
            app.click("nav-item-1");
            QCOMPARE(app.router()->location(), QStringLiteral("/review"));

            // The server is back a month later: the token has run out and the next request is
            // answered with 401. The application signs out and keeps the location to come back to.
            const int port = server.port();
            server.stop();
            QVERIFY(server.start(port, {"--clock-shift-seconds", QString::number(31 * 24 * 3600)}) == port);
            await(app.auth()->loadChildren());
            QTRY_COMPARE_WITH_TIMEOUT(app.router()->location(), QStringLiteral("/login?from64=") + resume::encode("/review"),
                                      10000);
            QTRY_VERIFY(app.item("auth-account"));
            QVERIFY(!app.auth()->isAuthenticated());

            // Signing in again (the only child becomes the current one) leads back to that location.
            app.type("auth-account", kEmail);
            app.type("auth-password", kPassword);
            app.click("auth-submit");
            QTRY_VERIFY_WITH_TIMEOUT(app.auth()->isAuthenticated(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(app.router()->location(), QStringLiteral("/review"), 10000);
            QTRY_VERIFY(app.item("review-page"));
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
        }
    }

    void learnTodaysLessonWithTheServersVoices()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;

        App app(server);
        QVERIFY(app.open());
        app.registerParentWithChild(server);
        if (QTest::currentTestFailed())
            return;

        // Tall enough that every control of a step is on screen without scrolling.
        app.window->resize(1024, 1100);
        app.router()->go(QStringLiteral("/learn/session"));
        QTRY_VERIFY(app.item("learn-page"));
        auto *page = app.item("learn-page")->findChild<LearnSessionController *>();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);

        const QStringList lesson{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("山")};
        for (int n = 0; n < lesson.size(); ++n) {
            const auto strokesOfShan = [&app, page] {
                // 山 animates from the packaged stroke data: caught in its second stroke, with the
                // child's first stroke inked on the grid and the second one hinted.
                auto *guide = app.item("learn-stroke-guide")->findChild<StrokeGuideController *>();
                QVERIFY(guide && guide->hasData());
                QCOMPARE(guide->strokeCount(), 3);
                QQuickItem *grid = app.item("learn-write-canvas");
                drawOnGrid(app.window, grid, {strokesAlongGuide(QStringLiteral("山"), grid->width()).first()});
                QCOMPARE(page->tracedStrokeCount(), 1);
                QCOMPARE(app.text("learn-write-feedback-text"), QStringLiteral("第 1 笔写对了，接着写第 2 笔"));
                guide->replay();
                QTRY_VERIFY_WITH_TIMEOUT(guide->currentStroke() == 1 && guide->progress() > 0.55, 5000);
                app.grab(QStringLiteral("e2e_learn_write_strokes"));
                page->clearTrace();
            };
            learnCharacter(app, page, lesson[n], n == 0 ? QStringLiteral("e2e_learn") : QString(),
                           n == 2 ? std::function<void()>(strokesOfShan) : std::function<void()>());
            if (QTest::currentTestFailed())
                return;
        }

        QTRY_VERIFY(page->summaryVisible());
        QTRY_VERIFY(app.item("learn-summary-text") && app.item("learn-summary-text")->isVisible());
        const QString summary = app.text("learn-summary-text");
        QVERIFY2(summary.startsWith(QStringLiteral("今天的学习任务完成啦！")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("\n错题 0 次\n")), qPrintable(summary));
        app.grab(QStringLiteral("e2e_learn_summary"));
        app.click("learn-summary-action");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/map"));

        // The server holds the three answers: today's plan counts the lesson as learned.
        const ApiResponse plan = await(app.client->get(QStringLiteral("/daily-plans/current")));
        QVERIFY(plan.isAccepted());
        QJsonArray learned = plan.data.toObject().value("completedNewCharIds").toArray();
        QCOMPARE(learned.size(), 3);
        QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
        deployment::setAssetHost(QUrl());
    }

    // The network goes away after the first character: the lesson goes on with the voices fetched
    // ahead when it was loaded, the answer waits in the queue, and the window is closed half-way.
    // At the next start every answer reaches the server exactly once, and the lesson goes on at
    // the character that was left.
    void learnOfflineAndCloseTheWindowMidLesson()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;
        const QString serverDir = device.dir->filePath("server");
        const int port = server.port();

        QMap<QString, qint64> ids;
        {
            App app(server);
            QVERIFY(app.open());
            app.registerParentWithChild(server);
            if (QTest::currentTestFailed())
                return;

            app.window->resize(1024, 1100);
            app.router()->go(QStringLiteral("/learn/session"));
            QTRY_VERIFY(app.item("learn-page"));
            auto *page = app.item("learn-page")->findChild<LearnSessionController *>();
            QVERIFY(page);
            QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);

            // Every voice of the lesson is kept on disk soon after it has loaded.
            const QList<Character> lesson = app.scope->learningState()->characters();
            QCOMPARE(lesson.size(), 3);
            for (const Character &c : lesson) {
                ids.insert(c.character, c.id);
                for (const std::optional<QString> &voice : {c.audioChar, c.audioZili, c.audioWord0, c.audioSentence}) {
                    QVERIFY(voice);
                    QTRY_VERIFY2_WITH_TIMEOUT(AudioPlayerManager::instance().hasCachedVoice(QUrl(*voice)),
                                              qPrintable(*voice), 30000);
                }
            }

            learnCharacter(app, page, QStringLiteral("日"), QString());
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(storedAnswers(serverDir), (QMap<qint64, int>{{ids["日"], 1}}));

            server.stop();
            learnCharacter(app, page, QStringLiteral("月"), QString());
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE(page->currentCharacter().value("char").toString(), QStringLiteral("山"));
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
            // The window closes here, in the middle of the lesson.
        }

        // The family comes back later: after the first retry wait (5 s) of the answer that found
        // no server, which the next start's replay respects.
        QTest::qWait(5500);
        QVERIFY(server.start(port) == port);
        QCOMPARE(storedAnswers(serverDir), (QMap<qint64, int>{{ids["日"], 1}}));
        PreferencesStore::setProcessPath(device.dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QSignalSpy replays(app.scope.get(), &AppScope::replayFinished);
            QVERIFY(app.open());
            await(app.auth()->waitForRestore());
            QTRY_VERIFY_WITH_TIMEOUT(!replays.isEmpty(), 20000);
            QCOMPARE(storedAnswers(serverDir), (QMap<qint64, int>{{ids["日"], 1}, {ids["月"], 1}}));

            app.window->resize(1024, 1100);
            app.router()->go(QStringLiteral("/learn/session"));
            QTRY_VERIFY(app.item("learn-page"));
            auto *page = app.item("learn-page")->findChild<LearnSessionController *>();
            QVERIFY(page);
            QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);
            learnCharacter(app, page, QStringLiteral("山"), QString());
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY(page->summaryVisible());
            QCOMPARE(storedAnswers(serverDir),
                     (QMap<qint64, int>{{ids["日"], 1}, {ids["月"], 1}, {ids["山"], 1}}));
            const ApiResponse plan = await(app.client->get(QStringLiteral("/daily-plans/current")));
            QVERIFY(plan.isAccepted());
            QCOMPARE(plan.data.toObject().value("completedNewCharIds").toArray().size(), 3);
            QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
        }
        deployment::setAssetHost(QUrl());
    }

    // A new child's day on the path: the home page's task, the growth map, the learn hub, today's
    // lesson learned, the home page's new figures, the review page, and the parent centre behind
    // its first PIN with today's bar of the week.
    void aDayOnTheDailyPath()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;

        App app(server);
        QVERIFY(app.open());
        app.registerParentWithChild(server);
        if (QTest::currentTestFailed())
            return;
        app.window->resize(1024, 1100);

        const auto homeController = [&app]() -> HomeController * {
            QQuickItem *home = app.item("home-page");
            return home ? home->findChild<HomeController *>() : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(homeController() && !homeController()->loading(), 20000);
        QCOMPARE(homeController()->error(), QString());
        QCOMPARE(homeController()->todayNewCount(), 3);
        QCOMPARE(app.text("home-header-line"), QStringLiteral("今天安排了 3 个新字，先完成这节课。"));
        app.grab(QStringLiteral("e2e_home"));

        // Home -> map -> hub -> session.
        app.click("home-main-action");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/map"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("growth-map-current-course") && app.item("growth-map-current-course")->isVisible(), 20000);
        QTRY_VERIFY(app.text("growth-map-stats").startsWith(QStringLiteral("已识字 0 字")));
        app.grab(QStringLiteral("e2e_map"));
        app.click("growth-map-current-cta");
        QTRY_VERIFY(app.router()->location().startsWith(QStringLiteral("/learn?")));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("learn-hub-start") && app.item("learn-hub-start")->isEnabled(), 20000);
        // The characters' cards show the scenes the server names and serves (日 is character 1).
        QTRY_VERIFY_WITH_TIMEOUT(app.item("learn-hub-char-scene-1") && app.item("learn-hub-char-scene-1")->isVisible(), 10000);
        app.grab(QStringLiteral("e2e_hub"));
        app.click("learn-hub-start");
        QTRY_VERIFY(app.router()->location().startsWith(QStringLiteral("/learn/session?")));
        QTRY_VERIFY(app.item("learn-page"));
        auto *page = app.item("learn-page")->findChild<LearnSessionController *>();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);
        for (const QString &character : {QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("山")}) {
            learnCharacter(app, page, character, QString());
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY(page->summaryVisible());
        app.click("learn-summary-action");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/map"));

        // The server's own plan and curriculum after today's lesson: the map names the day the
        // next lesson opens and offers no way into it that the learn hub would refuse.
        QTRY_VERIFY_WITH_TIMEOUT(app.item("growth-map-next-lesson") && app.item("growth-map-next-lesson")->isVisible(), 20000);
        QCOMPARE(app.text("growth-map-next-lesson"), QStringLiteral("明天开始学第1册 · 第1单元 · 第2课"));
        QVERIFY(!app.item("growth-map-current-cta")->isEnabled());
        auto *map = app.item("growth-map-page")->findChild<GrowthMapController *>();
        QVERIFY(map);
        const QVariantMap nextSheet = map->lessonSheet(1, 2);
        QCOMPARE(nextSheet.value("waitText").toString(), QStringLiteral("今天的课学完啦，这一课明天开始学。"));
        QVERIFY(!nextSheet.contains("action"));
        app.grab(QStringLiteral("e2e_map_after_today"));

        // The home page counts the lesson.
        app.router()->go(QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(homeController() && !homeController()->loading(), 20000);
        QCOMPARE(homeController()->error(), QString());
        QCOMPARE(homeController()->totalLearned(), 3);
        QCOMPARE(homeController()->todayNewCount(), 0);
        QCOMPARE(app.text("home-header-line"), QStringLiteral("今天的新字已经完成，可以去复习和读绘本。"));
        const auto ticks = [&app] {
            QString shown;
            for (int i = 0; i < 4; ++i) {
                QQuickItem *row = app.item(QStringLiteral("home-journey-step-%1").arg(i));
                shown += row && row->property("done").toBool() ? 'x' : '-';
            }
            return shown;
        };
        QCOMPARE(ticks(), QStringLiteral("xxxx"));

        app.click("nav-item-1");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/review"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("review-count") && app.item("review-count")->isVisible(), 20000);
        QCOMPARE(app.text("review-count"), QStringLiteral("今天没有到期的字"));

        // The parent centre: the first PIN opens it; today's bar holds the three characters.
        app.click("nav-item-4");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/parent"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("parent-pin-input") && app.item("parent-pin-input")->isVisible(), 20000);
        app.type("parent-pin-input", QStringLiteral("2468"));
        app.click("parent-unlock");
        QTRY_COMPARE_WITH_TIMEOUT(app.text("parent-lock-prompt"), QStringLiteral("请再次输入家长密码"), 20000);
        app.type("parent-pin-input", QStringLiteral("2468"));
        app.click("parent-unlock");
        QTRY_VERIFY_WITH_TIMEOUT(app.item("parent-unlocked") && app.item("parent-unlocked")->isVisible(), 20000);
        QQuickItem *report = app.item("parent-report-tab");
        QVERIFY(report);
        auto *stats = app.item("parent-page")->findChild<ParentReportController *>();
        QVERIFY(stats);
        QTRY_VERIFY_WITH_TIMEOUT(!stats->statsLoading(), 20000);
        QCOMPARE(stats->statsError(), QString());
        QVERIFY(stats->todayIndex() >= 0);
        QCOMPARE(stats->dailyStatsValue().at(stats->todayIndex()).toMap().value("count").toInt(), 3);
        QTest::qWait(700); // the bars grow
        app.grab(QStringLiteral("e2e_parent_report"));

        // The next server day: the three characters fall due, and a review session clears them.
        const int port = server.port();
        server.stop();
        QVERIFY(server.start(port, {"--clock-shift-seconds", QString::number(24 * 3600)}) == port);
        // A new day: nothing of it is done yet.
        app.router()->go(QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(homeController() && !homeController()->loading(), 20000);
        QCOMPARE(homeController()->error(), QString());
        QCOMPARE(ticks(), QStringLiteral("----"));
        app.router()->go(QStringLiteral("/review"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("review-start") && app.item("review-start")->isEnabled(), 20000);
        QCOMPARE(app.text("review-count"), QStringLiteral("3 个字需要复习"));
        app.grab(QStringLiteral("e2e_review"));
        app.click("review-start");
        QTRY_COMPARE(app.router()->location(), QStringLiteral("/review-session"));
        QTRY_VERIFY(app.item("learn-page"));
        page = app.item("learn-page")->findChild<LearnSessionController *>();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);
        for (int n = 0; n < 3; ++n) {
            const QString character = page->currentCharacter().value("char").toString();
            learnCharacter(app, page, character, QString());
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_VERIFY(page->summaryVisible());
        app.router()->go(QStringLiteral("/review"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("review-count") && app.item("review-count")->isVisible(), 20000);
        QCOMPARE(app.text("review-count"), QStringLiteral("今天没有到期的字"));
        QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
    }

private:
    std::unique_ptr<QTemporaryDir> cacheHome_;
};

QTEST_MAIN(TestAppEndToEnd)
#include "tst_app_e2e.moc"
