// The game hub rendered for real (offscreen, and under xvfb in the _xcb twin): its banner with the
// asset host's mascot or the packaged one, the three cards in one column or three, the way into a
// game and back, and the message bar of a game that could not be sent.
#include "app/app_scope.h"
#include "presentation/game/game_hub_controller.h"
#include "presentation/shell/app_context.h"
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

    // The learned list is empty, which is why a game opened from the hub can say no more than that
    // there are too few characters.
    Device()
    {
        AppContext::useScope(&scope);
        env.routes->set("GET", "/characters/learned/list", ScriptedReply::ok(QJsonObject{{"list", QJsonArray{}}}));
    }
    // The body runs before the members are destroyed, so the context lets go of the scope while it
    // still exists. The view must be declared after the device, so that it is gone by then.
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
