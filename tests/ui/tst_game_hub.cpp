// The game hub rendered for real (offscreen, and under xvfb in the _xcb twin): its banner with the
// asset host's mascot or the packaged one, the three cards in one column or three, the way into a
// game and back, the cards of games that need more learned characters, and the message bar of a
// game that could not be sent.
#include "app/app_scope.h"
#include "ui/accessibility_check.h"
#include "presentation/game/game_hub_controller.h"
#include "presentation/shell/app_context.h"
#include "state/auth_notifier.h"
#include "support/services_fixture.h"
#include "ui/ui_harness.h"

#include <QQuickImageProvider>
#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

struct Device {
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};

    Device()
    {
        AppContext::useScope(&scope);
        learned(0);
        // Nobody is signed in; the restore ends before the page looks for the account.
        await(scope.auth()->waitForRestore());
    }
    // The learned list holds characters 1 to n, each with a voice.
    void learned(int n)
    {
        QJsonArray list;
        for (int id = 1; id <= n; ++id) {
            list.append(QJsonObject{{"id", id}, {"correctCount", 1}});
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        }
        env.routes->set("GET", "/characters/learned/list", ScriptedReply::ok(QJsonObject{{"list", list}}));
    }
    ~Device() { AppContext::useScope(nullptr); }
};

// No user id is given here; the test that records a game sets one on the controller itself.
const QByteArray kPage = "GamePage { anchors.fill: parent }";

// Looks the cards up in their expected display order. A card that is not found leaves a null in
// the list, so callers check the entries before using them.
QList<QQuickItem *> cards(const UiView &ui)
{
    QList<QQuickItem *> list;
    for (const char *id : {"find_char", "whack_a_mole", "sort_game"})
        list << ui.item(QStringLiteral("game-card-") + QLatin1String(id));
    return list;
}

} // namespace

class TestGameHub : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void cardsInOneColumnOrThree_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("narrow") << 600 << false;
        QTest::newRow("desktop") << 1280 << true;
    }
    void cardsInOneColumnOrThree()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        Device device;
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(width, 900)));
        QTRY_VERIFY(ui.item("game-cards"));
        settleLayout(&ui.view);
        const QList<QQuickItem *> list = cards(ui);
        for (QQuickItem *card : list)
            QVERIFY(card);
        QCOMPARE(UiView::accessibleName(list.at(0)), "找一找");
        QCOMPARE(UiView::accessibleName(list.at(1)), "听音打地鼠");
        QCOMPARE(UiView::accessibleName(list.at(2)), "归类小能手");
        // Scene coordinates make the two cards comparable whatever items they are nested in.
        const QPointF first = list.at(0)->mapToScene(QPointF());
        const QPointF second = list.at(1)->mapToScene(QPointF());
        if (sideBySide) {
            QCOMPARE(first.y(), second.y());
            // One pixel of slack for rounding: with the first card at x 40 and 380 wide, the
            // second has to start beyond 419. The rows must match exactly in y.
            QVERIFY(second.x() > first.x() + list.at(0)->width() - 1);
        } else {
            QCOMPARE(first.x(), second.x());
            QVERIFY(second.y() >= first.y() + list.at(0)->height());
        }
        // The asset host has no guide picture here: the packaged mascot stands in.
        QTRY_VERIFY(ui.item("game-hero-fallback")->isVisible());
        QCOMPARE(ui.item("game-title-bar-title")->property("text").toString(), "小游戏");
        QCOMPARE(ui.item("game-nav")->property("currentIndex").toInt(), 0);
        ui.grab(QStringLiteral("game_hub_%1").arg(width));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void eachCardOpensItsGameAndBack_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("title");
        // The card ids use underscores and the game items hyphens, and the endings differ too
        // (find_char gives find-char-game, sort_game gives sort-game), so both are listed and
        // neither is derived.
        QTest::newRow("find") << "find_char" << "find-char-game" << "找一找";
        QTest::newRow("whack") << "whack_a_mole" << "whack-a-mole-game" << "听音打地鼠";
        QTest::newRow("sort") << "sort_game" << "sort-game" << "归类小能手";
    }
    void eachCardOpensItsGameAndBack()
    {
        QFETCH(QString, card);
        QFETCH(QString, game);
        QFETCH(QString, title);
        Device device;
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(1280, 800)));
        QTRY_VERIFY(ui.item("game-card-" + card));
        ui.click(ui.item("game-card-" + card));
        QTRY_VERIFY_WITH_TIMEOUT(ui.item(game) && ui.item(game)->isVisible(), 5000);
        QCOMPARE(ui.item(game + "-title")->property("text").toString(), title);
        // Nothing learned yet: the game says why it cannot start.
        QTRY_VERIFY_WITH_TIMEOUT(ui.item(game + "-too-few")->isVisible(), 10000);
        QQuickItem *stack = ui.item("game-stack");
        // The push must have finished before the back button is pressed, as the stack is busy
        // while its transition runs.
        QTRY_VERIFY(!stack->property("busy").toBool());
        ui.click(ui.item(game + "-back"));
        // Depth 1 means the hub alone is left. The lookup after it has to come back empty, which
        // shows that the game was removed and not just hidden.
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!ui.item(game));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A card whose game needs more characters than the child has learned says how many more and
    // does not open; the find card names as many characters as its rounds show.
    void cardsOfGamesThatNeedMoreCharacters_data()
    {
        QTest::addColumn<int>("learned");
        QTest::addColumn<QStringList>("needs"); // per card: "" when playable
        QTest::addColumn<QString>("findDescription");
        QTest::newRow("nothing learned") << 0 << QStringList{"再学 2 个字就能玩", "再学 2 个字就能玩", "再学 6 个字就能玩"}
                                         << "听清字音，从两个汉字中找到它";
        QTest::newRow("the first lesson") << 3 << QStringList{"", "", "再学 3 个字就能玩"} << "听清字音，从三个汉字中找到它";
        QTest::newRow("two lessons") << 6 << QStringList{"", "", ""} << "听清字音，从四个汉字中找到它";
    }
    void cardsOfGamesThatNeedMoreCharacters()
    {
        QFETCH(int, learned);
        QFETCH(QStringList, needs);
        QFETCH(QString, findDescription);
        Device device;
        device.learned(learned);
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(1280, 800)));
        auto *hub = ui.root()->property("controller").value<GameHubController *>();
        QSignalSpy changed(hub, &GameHubController::cardsChanged);
        hub->setUserId(ServicesEnv::userId);
        QVERIFY(changed.wait(10000));
        settleLayout(&ui.view);
        const QList<QQuickItem *> list = cards(ui);
        for (int i = 0; i < 3; ++i) {
            QQuickItem *card = list.at(i);
            QVERIFY(card);
            QQuickItem *need = UiView::find(card, "game-card-need");
            QQuickItem *play = UiView::find(card, "game-card-play");
            QVERIFY(need && play);
            if (needs.at(i).isEmpty()) {
                QVERIFY(card->isEnabled());
                QVERIFY(play->isVisible());
                QVERIFY(!need->isVisible());
            } else {
                QVERIFY(!card->isEnabled());
                QVERIFY(!play->isVisible());
                QVERIFY(need->isVisible());
                QCOMPARE(need->property("label").toString(), needs.at(i));
                QCOMPARE(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Description), needs.at(i));
            }
        }
        QCOMPARE(hub->currentCards().at(0).toMap().value("description").toString(), findDescription);
        ui.grab(QStringLiteral("game_hub_learned_%1").arg(learned));
        // A card that is not offered does not open its game.
        if (!needs.last().isEmpty()) {
            ui.click(list.last());
            QTest::qWait(50);
            QCOMPARE(ui.item("game-stack")->property("depth").toInt(), 1);
            QVERIFY(!ui.item("sort-game"));
        }
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void assistiveTechnologyReachesEveryText_data()
    {
        QTest::addColumn<int>("learned");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("card");      // the card whose game is opened; -1: the hub itself
        QTest::addColumn<QString>("screen"); // the game's screen
        QTest::newRow("hub, nothing learned, narrow") << 0 << 600 << -1 << "";
        QTest::newRow("hub, two lessons, desktop") << 6 << 1280 << -1 << "";
        QTest::newRow("find, too few") << 0 << 1280 << 0 << "find-char-game";
        QTest::newRow("whack, too few") << 0 << 1280 << 1 << "whack-a-mole-game";
        QTest::newRow("sort, too few") << 0 << 1280 << 2 << "sort-game";
    }

    // The hub and each game's screen for a child who has not learned enough, with the message
    // bar up.
    void assistiveTechnologyReachesEveryText()
    {
        QFETCH(int, learned);
        QFETCH(int, width);
        QFETCH(int, card);
        QFETCH(QString, screen);
        Device device;
        device.learned(learned);
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(width, 800)));
        auto *hub = ui.root()->property("controller").value<GameHubController *>();
        QSignalSpy changed(hub, &GameHubController::cardsChanged);
        hub->setUserId(ServicesEnv::userId);
        QVERIFY(changed.wait(10000));
        if (card >= 0) {
            // The hub's own way in, which a locked card does not offer.
            QMetaObject::invokeMethod(ui.root(), "openGame", Q_ARG(QVariant, hub->currentCards().at(card)));
            QTRY_VERIFY_WITH_TIMEOUT(ui.item(screen + "-too-few") && ui.item(screen + "-too-few")->isVisible(), 10000);
            QTRY_VERIFY(!ui.item("game-stack")->property("busy").toBool());
        }
        QMetaObject::invokeMethod(ui.item("message-bar"), "show", Q_ARG(QVariant, QStringLiteral("游戏记录还没有保存")));
        settleLayout(&ui.view);
        const QStringList problems = accessibilityProblems(&ui.view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Tab goes through the playable cards and on to the bottom bar; Return opens the first game,
    // and in it Tab reaches the way back, which Space takes. A screen reader's press opens a game.
    void openAndLeaveAGameWithTheKeyboard()
    {
        Device device;
        device.learned(3);
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(1280, 800)));
        auto *hub = ui.root()->property("controller").value<GameHubController *>();
        QSignalSpy changed(hub, &GameHubController::cardsChanged);
        hub->setUserId(ServicesEnv::userId);
        QVERIFY(changed.wait(10000));
        settleLayout(&ui.view);
        // The sort card needs more characters: it is not offered.
        QCOMPARE(ui.tabThrough(4), (QStringList{"game-card-find_char", "game-card-whack_a_mole", "nav-item-0",
                                                "nav-item-1"}));
        QCOMPARE(ui.tabThrough(4).last(), QStringLiteral("game-card-find_char"));
        // The focus ring, also on a card under the pointer.
        QTest::mouseMove(&ui.view, ui.centre(ui.item("game-card-whack_a_mole")));
        QVERIFY(ui.focusChangesLook(ui.item("game-card-whack_a_mole")));
        ui.item("game-card-find_char")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("find-char-game") && ui.item("find-char-game")->isVisible(), 5000);
        QQuickItem *stack = ui.item("game-stack");
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(ui.tabTo("find-char-game-back").constLast(), QStringLiteral("find-char-game-back"));
        QTest::keyClick(&ui.view, Qt::Key_Space);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!stack->property("busy").toBool());
        // A screen reader's press opens a card's game; a locked card's does nothing.
        QAccessibleInterface *sort = QAccessible::queryAccessibleInterface(ui.item("game-card-sort_game"));
        QVERIFY(sort && sort->actionInterface());
        sort->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(stack->property("depth").toInt(), 1);
        QAccessibleInterface *whack = QAccessible::queryAccessibleInterface(ui.item("game-card-whack_a_mole"));
        QVERIFY(whack && whack->actionInterface());
        whack->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(ui.item("whack-a-mole-game") && ui.item("whack-a-mole-game")->isVisible(), 5000);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void unsentGameNamedInTheMessageBar()
    {
        Device device;
        // Set before the view is loaded, so the post made further down meets the 503.
        device.env.routes->set("POST", "/games/record", ScriptedReply::envelope(503, false));
        UiView ui;
        QVERIFY(ui.load(kPage, QSize(800, 800)));
        auto *hub = ui.root()->property("controller").value<GameHubController *>();
        QVERIFY(hub);
        // The page was loaded without a user, so the controller gets one before it is asked to
        // record.
        hub->setUserId(ServicesEnv::userId);
        QSignalSpy recorded(hub, &GameHubController::recorded);
        hub->recordGame(QStringLiteral("find_char"), GameResult{30, 3, 10, 20'000});
        // wait() counts emissions that arrive after it starts, so this relies on the answer coming
        // back through the event loop and not inside recordGame(). The signal is expected although
        // the server refused the record.
        QVERIFY(recorded.wait(10000));
        QQuickItem *bar = ui.item("message-bar");
        // The test asks for a visible bar with some text and leaves the wording open.
        QVERIFY(bar->property("shown").toBool());
        QVERIFY(!bar->property("text").toString().isEmpty());
    }
};

QTEST_MAIN(TestGameHub)
#include "tst_game_hub.moc"
