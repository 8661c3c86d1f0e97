// The games end to end: the application's own window against the reference server. A child who
// has learned six characters opens the game hub, plays find-the-character, whack-a-mole and sort to
// their ends with the server's voices, and the server's game statistics move by exactly those three
// games. The games' timers run on a timeline the test moves, so the 45-second game takes moments.

#include "app_e2e.h"

#include "core/audio/audio_player_manager.h"
#include "core/time/scheduler.h"
#include "data/api/character_api.h"
#include "data/api/game_api.h"
#include "presentation/game/find_char_controller.h"
#include "presentation/game/sort_controller.h"
#include "presentation/game/whack_a_mole_controller.h"
#include "data/local/preferences_store.h"
#include "presentation/learn/learn_session_controller.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using namespace mt::test::e2e;

namespace {

// The game pushed on the hub has slid in: clicks reach it.
bool settled(App &app)
{
    QQuickItem *stack = app.item(QStringLiteral("game-stack"));
    return stack && !stack->property("busy").toBool();
}

template <typename Controller>
Controller *gameController(App &app, const QString &page)
{
    QQuickItem *item = app.item(page);
    return item ? item->findChild<Controller *>() : nullptr;
}

// Drags with the mouse from the centre of one item to the centre of another, in small steps.
void drag(QQuickWindow *window, QQuickItem *from, QQuickItem *to)
{
    settleLayout(window);
    const QPoint start = from->mapToScene(QPointF(from->width() / 2, from->height() / 2)).toPoint();
    const QPoint end = to->mapToScene(QPointF(to->width() / 2, to->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start, 10);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, start + (end - start) * step / 8, 16);
    QTest::mouseRelease(window, Qt::LeftButton, {}, end, 16);
}

} // namespace

class TestGamesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        cacheHome_ = startRun();
    }

    void aChildPlaysEachGameToItsEnd()
    {
        Device device;
        QVERIFY(device.start());
        ReferenceServer &server = device.server;

        App app(server);
        QVERIFY(app.open());
        app.registerParentWithChild(server);
        if (QTest::currentTestFailed())
            return;
        const qint64 userId = app.auth()->state().userId.value_or(0);
        QVERIFY(userId > 0);

        // The child learns today's lesson and, on the server's next day, the next one: six characters,
        // through the learn session as a child does.
        app.window->resize(1024, 1100);
        for (int day = 0; day < 2; ++day) {
            app.router()->go(QStringLiteral("/learn/session"));
            QTRY_VERIFY(app.item("learn-page"));
            auto *page = app.item("learn-page")->findChild<LearnSessionController *>();
            QVERIFY(page);
            QTRY_COMPARE_WITH_TIMEOUT(page->bodyState(), QStringLiteral("content"), 20000);
            for (int n = 0; n < 3; ++n) {
                learnCharacter(app, page, page->currentCharacter().value("char").toString(), QString());
                if (QTest::currentTestFailed())
                    return;
            }
            QTRY_VERIFY(page->summaryVisible());
            if (day == 0) {
                // The server's next day, while nothing on screen is loading.
                const int port = server.port();
                server.stop();
                QVERIFY(server.start(port, {"--clock-shift-seconds", QString::number(24 * 3600)}) == port);
            }
            app.router()->go(QStringLiteral("/"));
            QTRY_VERIFY(!app.item("learn-page"));
        }
        app.window->resize(1280, 800);
        CharacterApi characters = app.scope->characterApi();
        QCOMPARE(await(characters.getLearnedCharacters(userId)).size(), 6);
        GameApi games(app.client.get());
        const QJsonObject before = await(games.getGameStats(userId));
        QCOMPARE(before.value("totalGames").toInt(), 0);

        // From here the games' timers run on the test's timeline.
        ScopedClock clock(QDateTime::currentDateTimeUtc());
        ManualScheduler timeline(clock.clock());
        Scheduler::install(&timeline);
        const auto restore = qScopeGuard([] { Scheduler::install(nullptr); });

        app.router()->go(QStringLiteral("/game"));
        QTRY_VERIFY_WITH_TIMEOUT(app.item("game-cards"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(app.item("game-hero-picture") && app.item("game-hero-picture")->isVisible(), 10000);
        app.grab(QStringLiteral("e2e_game_hub"));

        // Find-the-character: ten right picks.
        app.click("game-card-find_char");
        QTRY_VERIFY(gameController<FindCharController>(app, "find-char-game"));
        QTRY_VERIFY(settled(app));
        auto *find = gameController<FindCharController>(app, "find-char-game");
        QTRY_VERIFY_WITH_TIMEOUT(find->target().has_value(), 20000);
        QCOMPARE(find->characters().size(), 6);
        for (int round = 0; round < 10; ++round) {
            timeline.advance(FindCharController::kVoiceDelayMs);
            const QString tile = QStringLiteral("find-char-tile-%1").arg(find->target()->id);
            QTRY_VERIFY(app.item(tile));
            if (round == 3)
                app.grab(QStringLiteral("e2e_find_char"));
            app.click(tile);
            QCOMPARE(find->feedback(), QStringLiteral("correct"));
            timeline.advance(FindCharController::kCorrectDelayMs);
        }
        QVERIFY(find->isGameOver());
        QTRY_VERIFY(app.item("game-result-back") && app.item("game-result-back")->isVisible());
        QCOMPARE(app.text("game-result-correct-value"), QStringLiteral("10/10"));
        app.grab(QStringLiteral("e2e_find_char_result"));
        app.click("game-result-back");
        QTRY_VERIFY(!app.item("find-char-game"));

        // Whack-a-mole: five right taps, each once its wave's voice has played, then the clock runs out.
        app.click("game-card-whack_a_mole");
        QTRY_VERIFY(gameController<WhackAMoleController>(app, "whack-a-mole-game"));
        QTRY_VERIFY(settled(app));
        auto *whack = gameController<WhackAMoleController>(app, "whack-a-mole-game");
        QTRY_VERIFY_WITH_TIMEOUT(app.item("whack-start") && app.item("whack-start")->isVisible(), 20000);
        app.click("whack-start");
        for (int tap = 0; tap < 5; ++tap) {
            timeline.advance(WhackAMoleController::kRevealMs);
            QTRY_VERIFY2_WITH_TIMEOUT(!whack->waveLocked(), qPrintable(whack->instruction()), 20000);
            int hole = -1;
            for (int i = 0; i < WhackAMoleController::kHoles; ++i)
                if (whack->holeCharacter(i) && whack->holeCharacter(i)->id == whack->target()->id)
                    hole = i;
            QVERIFY(hole >= 0);
            if (tap == 2)
                app.grab(QStringLiteral("e2e_whack_a_mole"));
            app.click(QStringLiteral("whack-hole-%1").arg(hole));
            QCOMPARE(whack->hits(), tap + 1);
            timeline.advance(WhackAMoleController::kCorrectFeedbackMs);
        }
        timeline.advance(WhackAMoleController::kGameSeconds * 1000);
        QVERIFY(whack->isGameOver());
        QTRY_VERIFY(app.item("whack-end-back") && app.item("whack-end-back")->isVisible());
        QCOMPARE(whack->endText(), QStringLiteral("得分：50\n命中：5/5"));
        app.grab(QStringLiteral("e2e_whack_a_mole_result"));
        app.click("whack-end-back");
        QTRY_VERIFY(!app.item("whack-a-mole-game"));

        // Sort: every character dragged with the mouse into its house, board after board.
        app.click("game-card-sort_game");
        QTRY_VERIFY(gameController<SortController>(app, "sort-game"));
        QTRY_VERIFY(settled(app));
        auto *sort = gameController<SortController>(app, "sort-game");
        QTRY_VERIFY_WITH_TIMEOUT(!sort->words().isEmpty(), 20000);
        int drags = 0;
        while (!sort->isGameOver() && drags < 120) {
            const Character c = sort->words().first();
            int house = -1;
            for (int i = 0; i < sort->categories().size(); ++i)
                if (sort->categories().at(i).first == c.theme)
                    house = i;
            QVERIFY(house >= 0);
            QTRY_VERIFY(app.item(QStringLiteral("sort-word-%1").arg(c.id)));
            if (drags == 2)
                app.grab(QStringLiteral("e2e_sort"));
            // The pool closes up over 200 ms after a placement: the child grabs a tile that stands still.
            QTest::qWait(250);
            const int before = sort->drops();
            drag(app.window, app.item(QStringLiteral("sort-word-%1").arg(c.id)),
                 app.item(QStringLiteral("sort-house-%1").arg(house)));
            QTRY_COMPARE(sort->drops(), before + 1);
            timeline.advance(SortController::kRightDelayMs);
            ++drags;
        }
        QVERIFY(sort->isGameOver());
        QTRY_VERIFY(app.item("game-result-back") && app.item("game-result-back")->isVisible());
        app.grab(QStringLiteral("e2e_sort_result"));
        const int sortSeconds = sort->lastResult()->recordedSeconds();
        app.click("game-result-back");
        QTRY_VERIFY(!app.item("sort-game"));

        // The server counts exactly these three games, with their recorded times.
        const int findSeconds = 10 * (FindCharController::kVoiceDelayMs + FindCharController::kCorrectDelayMs) / 1000;
        QTRY_VERIFY_WITH_TIMEOUT(await(games.getGameStats(userId)).value("totalGames").toInt() == 3, 20000);
        const QJsonObject after = await(games.getGameStats(userId));
        QCOMPARE(after.value("totalPlayTime").toInt(), findSeconds + 45 + sortSeconds);
        QVERIFY2(app.warnings.isEmpty(), qPrintable(app.warnings.join('\n')));
    }

private:
    std::unique_ptr<QTemporaryDir> cacheHome_;
};

QTEST_MAIN(TestGamesEndToEnd)
#include "tst_games_e2e.moc"
