// The two round-based game screens from the real QML module (offscreen, and under xvfb in the _xcb
// twin): find-the-character and sort, opened from the hub or loaded on their own with the learned
// characters handed to their controllers, their delays moved by hand on a manual timeline and the
// voices played by scripted players. Tiles are tapped and characters dragged with real mouse
// events; colours are read from the drawn window.

#include "core/audio/audio_player_manager.h"
#include "core/time/clock.h"
#include "core/time/scheduler.h"
#include "presentation/game/find_char_controller.h"
#include "presentation/game/sort_controller.h"
#include "support/scripted_player.h"
#include "ui/accessibility_check.h"
#include "support/services_fixture.h"
#include "ui/page_session.h"
#include "ui/ui_harness.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

Character learned(qint64 id, const char *text, const char *theme = "", bool voiced = true)
{
    Character c;
    c.id = id;
    c.character = QString::fromUtf8(text);
    c.theme = QString::fromUtf8(theme);
    if (voiced)
        c.audioChar = QStringLiteral("https://voices.test/char/%1.mp3").arg(id);
    return c;
}

// Two themes of three characters each: every sort board holds all six, three per house.
QList<Character> sixOfTwoThemes()
{
    return {learned(1, "日", "自然"), learned(2, "月", "自然"), learned(3, "山", "自然"),
            learned(4, "马", "动物"), learned(5, "牛", "动物"), learned(6, "羊", "动物")};
}

QList<Character> firstOf(int count)
{
    return sixOfTwoThemes().mid(0, count);
}

// The colour family of a drawn pixel, coarse enough to survive antialiasing and the exact tints.
QString tone(const QColor &colour)
{
    const QColor c = colour.toHsv();
    if (c.hsvSaturationF() < 0.03 && c.valueF() > 0.9)
        return QStringLiteral("white");
    const int h = c.hsvHue();
    if (h < 15 || h >= 345)
        return QStringLiteral("red");
    if (h < 45)
        return QStringLiteral("orange");
    if (h >= 90 && h < 170)
        return QStringLiteral("green");
    if (h >= 250 && h < 300)
        return QStringLiteral("purple");
    return QStringLiteral("hue %1").arg(h);
}

// The fill (inside, clear of the character in the middle) and the border of a tile or house.
struct Look {
    QString fill;
    QString border;
    QColor fillColour;
    bool operator==(const Look &o) const { return fill == o.fill && border == o.border; }
};

Look lookOf(const QImage &shot, const UiView &ui, const QQuickItem *item)
{
    const auto at = [&](qreal x, qreal y) { return ui.pixelAt(shot, item->mapToScene(QPointF(x, y)).toPoint()); };
    const QColor fill = at(16, item->height() - 16);
    return {tone(fill), tone(at(1, item->height() / 2)), fill};
}

QString describe(const Look &look)
{
    return look.fill + QLatin1Char('/') + look.border;
}

// A screen of one game: the root scope of a signed-out device over the test server, a manual
// timeline for the game's delays and clock, scripted voices, and the view.
struct GameScreen {
    PageSession session;
    ManualClock clock{QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC)};
    ManualScheduler scheduler{clock};
    PlayerScript voices;
    AudioPlayerManager audio{voices.factory()};
    UiView ui;

    GameScreen(const TestServer &server, const TestTls &tls) : session(server, tls)
    {
        Clock::install(&clock);
        Scheduler::install(&scheduler);
    }
    ~GameScreen()
    {
        Scheduler::install(nullptr);
        Clock::install(nullptr);
    }

    QQuickWindow *window() { return &ui.view; }
    QQuickItem *item(const QString &name) const { return ui.item(name); }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    QObject *dialog() const { return ui.root()->findChild<QObject *>(QStringLiteral("game-result-dialog")); }
    // Open: shown with its fade-in done. Visible: on the screen at all, fading in or out too.
    bool dialogOpen() const { return dialog() && dialog()->property("opened").toBool(); }
    bool dialogVisible() const { return dialog() && dialog()->property("visible").toBool(); }

    // Loads the page and hands its controller the characters.
    template<typename Controller>
    Controller *open(const QByteArray &page, QSize size, QList<Character> characters)
    {
        if (!ui.load(page + " { anchors.fill: parent }", size))
            return nullptr;
        auto *controller = qobject_cast<Controller *>(ui.root()->property("controller").value<QObject *>());
        if (!controller)
            return nullptr;
        controller->setAudio(&audio);
        controller->setRandomSeed(7);
        controller->useCharacters(std::move(characters));
        settleLayout(window());
        return controller;
    }

    // Whether the dialog's item lies within the dialog's rounded box.
    bool insideDialog(const QString &name) const
    {
        auto *box = dialog() ? dialog()->property("background").value<QQuickItem *>() : nullptr;
        QQuickItem *found = item(name);
        if (!box || !found)
            return false;
        const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        return boxRect.contains(found->mapRectToScene(QRectF(0, 0, found->width(), found->height())));
    }

    // Every voice load the scripted players were asked for, in order.
    QStringList voiceLoads() const { return voices.log.filter(QStringLiteral(": load ")); }
};

// One finger or the mouse's left button on the window: pressed at a point, moved to another in
// steps, let go.
struct Pointer {
    QQuickWindow *window;
    QPointingDevice *touch = nullptr; // none: the mouse
    QPoint last;

    void press(QPoint at)
    {
        last = at;
        if (touch)
            QTest::touchEvent(window, touch).press(0, at, window);
        else
            QTest::mousePress(window, Qt::LeftButton, {}, at, 20);
    }
    void moveTo(QPoint to, int steps = 12)
    {
        const QPoint from = last;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            if (touch)
                QTest::touchEvent(window, touch).move(0, at, window);
            else
                QTest::mouseMove(window, at, 16);
        }
        last = to;
        // Qt Quick holds the last touch move back until the next frame.
        if (touch)
            nextFrame();
    }
    void nextFrame()
    {
        QSignalSpy drawn(window, &QQuickWindow::afterAnimating);
        window->update();
        drawn.wait(5000);
    }
    void release()
    {
        if (touch)
            QTest::touchEvent(window, touch).release(0, last, window);
        else
            QTest::mouseRelease(window, Qt::LeftButton, {}, last, 16);
    }
    // Presses at `from` and moves to `to`, still holding on.
    void drag(QPoint from, QPoint to)
    {
        press(from);
        moveTo(to);
    }
};

} // namespace

class TestRoundGamePages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    QPointingDevice *touchScreen = nullptr;

    std::unique_ptr<GameScreen> screen() { return std::make_unique<GameScreen>(*server, sharedTls()); }

    // One pick on the find-the-character screen with a real click: the target or another tile.
    static bool pick(GameScreen &s, FindCharController *game, bool right)
    {
        const qint64 target = game->target()->id;
        for (const Character &c : game->options()) {
            if ((c.id == target) == right) {
                QQuickItem *tile = s.item(QStringLiteral("find-char-tile-%1").arg(c.id));
                if (!tile)
                    return false;
                s.ui.click(tile);
                return !game->feedback().isEmpty();
            }
        }
        return false;
    }

    // The house of this theme on the sort board.
    static int houseOf(SortController *game, const QString &theme)
    {
        for (int i = 0; i < game->categories().size(); ++i) {
            if (game->categories().at(i).first == theme)
                return i;
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        server = std::make_unique<TestServer>(sharedTls());
        touchScreen = QTest::createTouchDevice();
    }

    void hubOpensTheGame_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("tooFew");
        QTest::newRow("find-char") << "game-card-find_char" << "find-char-game" << "找一找" << QColor("#2E9D5B")
                                   << "先完成至少 2 个字的学习再来玩";
        QTest::newRow("sort") << "game-card-sort_game" << "sort-game" << "归类小能手" << QColor("#7B4FC9")
                              << "分类游戏需要先学会至少 6 个字";
    }
    // Signed out with nothing learned: the game opens over the hub with its app bar and its
    // message, and the arrow brings the hub back.
    void hubOpensTheGame()
    {
        QFETCH(QString, card);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QColor, colour);
        QFETCH(QString, tooFew);
        auto s = screen();
        QVERIFY(s->ui.load("GamePage { anchors.fill: parent }", QSize(1280, 800)));
        QQuickItem *stack = s->item("game-stack");
        QTRY_VERIFY(s->item(card) && s->item(card)->isVisible());
        s->ui.click(s->item(card));
        QTRY_VERIFY(s->item(page));
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        QQuickItem *game = s->item(page);
        QCOMPARE(game->property("hub").value<QObject *>(), s->ui.root()->property("controller").value<QObject *>());
        QCOMPARE(s->text(page + "-title"), title);
        QCOMPARE(UiView::accessibleName(s->item(page + "-title")), title);
        QCOMPARE(s->item(page + "-title-bar")->property("color").value<QColor>(), colour);
        QTRY_VERIFY(s->item(page + "-too-few")->isVisible());
        QCOMPARE(s->text(page + "-too-few"), tooFew);
        QVERIFY(!s->item(page + "-play")->isVisible());

        QCOMPARE(UiView::accessibleName(s->item(page + "-back")), QStringLiteral("返回"));
        s->ui.click(s->item(page + "-back"));
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(!s->item(page));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void tooFewCharacters_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tooFew"); // empty: the game is played
        QTest::newRow("find-char, 1") << "FindCharGamePage" << "find-char-game" << 1 << "先完成至少 2 个字的学习再来玩";
        QTest::newRow("find-char, 2") << "FindCharGamePage" << "find-char-game" << 2 << "";
        QTest::newRow("sort, 5") << "SortGamePage" << "sort-game" << 5 << "分类游戏需要先学会至少 6 个字";
        QTest::newRow("sort, 6") << "SortGamePage" << "sort-game" << 6 << "";
    }
    void tooFewCharacters()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, tooFew);
        auto s = screen();
        const QSize size(1280, 800);
        const bool opened = page == QLatin1String("SortGamePage")
                                ? s->open<SortController>(page.toUtf8(), size, firstOf(count)) != nullptr
                                : s->open<FindCharController>(page.toUtf8(), size, firstOf(count)) != nullptr;
        QVERIFY(opened);
        QCOMPARE(s->item(name + "-too-few")->isVisible(), !tooFew.isEmpty());
        QCOMPARE(s->item(name + "-play")->isVisible(), tooFew.isEmpty());
        if (!tooFew.isEmpty()) {
            QCOMPARE(s->text(name + "-too-few"), tooFew);
            s->ui.grab(name + "_too_few");
        } else if (page == QLatin1String("FindCharGamePage")) {
            QVERIFY(s->item("find-char-tile-1") && s->item("find-char-tile-2"));
        } else {
            for (int id = 1; id <= 6; ++id)
                QVERIFY(s->item(QStringLiteral("sort-word-%1").arg(id)));
        }
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void findCharPickColoursTheTiles_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("others"); // the look of the tiles that are not the target
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("delay");
        QTest::newRow("right pick") << true << "white/orange" << 10 << int(FindCharController::kCorrectDelayMs);
        QTest::newRow("wrong pick") << false << "red/red" << 0 << int(FindCharController::kWrongDelayMs);
    }
    void findCharPickColoursTheTiles()
    {
        QFETCH(bool, right);
        QFETCH(QString, others);
        QFETCH(int, score);
        QFETCH(int, delay);
        auto s = screen();
        auto *game = s->open<FindCharController>("FindCharGamePage", QSize(1280, 800), firstOf(4));
        QVERIFY(game);
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        QCOMPARE(s->text("find-char-prompt-title"), QStringLiteral("听一听，找一找"));
        QCOMPARE(s->text("find-char-prompt-hint"), QStringLiteral("点击喇叭听字音"));
        QCOMPARE(game->options().size(), 4);
        // Two columns of equal tiles, one per option, named by their character.
        QList<QQuickItem *> tiles;
        for (const Character &c : game->options()) {
            QQuickItem *tile = s->item(QStringLiteral("find-char-tile-%1").arg(c.id));
            QVERIFY(tile);
            QCOMPARE(UiView::accessibleName(tile), QStringLiteral("字选项 ") + c.character);
            tiles << tile;
        }
        QCOMPARE(tiles[0]->y(), tiles[1]->y());
        QVERIFY(tiles[2]->y() > tiles[0]->y() + tiles[0]->height());
        QCOMPARE(tiles[0]->width(), tiles[3]->width());
        QCOMPARE(tiles[0]->height(), tiles[3]->height());

        QImage shot = s->ui.grab("find_char_start_1280");
        for (QQuickItem *tile : tiles)
            QCOMPARE(describe(lookOf(shot, s->ui, tile)), QStringLiteral("white/orange"));

        const qint64 target = game->target()->id;
        QVERIFY(pick(*s, game, right));
        QCOMPARE(game->score(), score);
        QCOMPARE(s->item("game-score")->property("score").toInt(), score);
        const auto looks = [&] {
            QStringList all;
            const QImage now = s->ui.view.grabWindow();
            for (const Character &c : game->options())
                all << describe(lookOf(now, s->ui, s->item(QStringLiteral("find-char-tile-%1").arg(c.id))));
            return all;
        };
        QStringList expected;
        for (const Character &c : game->options())
            expected << (c.id == target ? QStringLiteral("green/green") : others);
        QTRY_COMPARE(looks(), expected);
        s->ui.grab(right ? "find_char_right_1280" : "find_char_wrong_1280");

        // A second tap in the same round changes nothing.
        s->ui.click(tiles.last());
        QCOMPARE(game->score(), score);

        // The answer stays up for its delay; then the next round is laid out in white.
        s->scheduler.advance(delay - 1);
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        s->scheduler.advance(1);
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("2/10"));
        expected.fill(QStringLiteral("white/orange"));
        QTRY_COMPARE(looks(), expected);
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void findCharSpeaksTheTarget_data()
    {
        QTest::addColumn<bool>("voiced");
        QTest::newRow("with a voice") << true;
        QTest::newRow("without a voice") << false;
    }
    // The target's voice 300 ms into the round and again from the speaker; a target without a
    // voice plays nothing and the speaker does nothing.
    void findCharSpeaksTheTarget()
    {
        QFETCH(bool, voiced);
        auto s = screen();
        QList<Character> characters;
        for (Character c : firstOf(4)) {
            if (!voiced)
                c.audioChar.reset();
            characters << c;
        }
        auto *game = s->open<FindCharController>("FindCharGamePage", QSize(1280, 800), characters);
        QVERIFY(game);
        QCOMPARE(game->targetHasVoice(), voiced);
        const QString voice = QStringLiteral("load https://voices.test/char/%1.mp3").arg(game->target()->id);
        s->scheduler.advance(FindCharController::kVoiceDelayMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(s->voiceLoads().isEmpty());
        s->scheduler.advance(1);
        QTRY_COMPARE(s->voiceLoads().size(), voiced ? 1 : 0);

        QQuickItem *speaker = s->item("find-char-speaker");
        QCOMPARE(UiView::accessibleName(speaker), QStringLiteral("播放字音"));
        s->ui.click(speaker);
        if (voiced) {
            QTRY_COMPARE(s->voiceLoads().size(), 2);
            QVERIFY2(s->voiceLoads().last().endsWith(voice), qPrintable(s->voiceLoads().join('\n')));
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(s->voiceLoads(), QStringList());
        }
        QCOMPARE(game->feedback(), QString());
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // Ten rounds of 3 right and 7 wrong picks end with the dialog over an empty body; "再玩一次"
    // starts again at round 1, and at the end of that game "返回" asks to leave.
    void findCharResultAndReplay()
    {
        auto s = screen();
        auto *game = s->open<FindCharController>("FindCharGamePage", QSize(1280, 800), firstOf(4));
        QVERIFY(game);
        QSignalSpy back(s->ui.root(), SIGNAL(backRequested()));
        for (int round = 0; round < 10; ++round) {
            QCOMPARE(s->text("game-progress-text"), QStringLiteral("%1/10").arg(round + 1));
            const bool right = round % 3 == 0 && round < 9;
            QVERIFY(pick(*s, game, right));
            if (round == 4) {
                const QString target = QStringLiteral("find-char-tile-%1").arg(game->target()->id);
                QTRY_COMPARE(describe(lookOf(s->ui.view.grabWindow(), s->ui, s->item(target))), QStringLiteral("green/green"));
                s->ui.grab("find_char_mid_1280");
            }
            s->scheduler.advance(right ? FindCharController::kCorrectDelayMs : FindCharController::kWrongDelayMs);
        }
        QVERIFY(game->isGameOver());
        QVERIFY(!s->item("find-char-game-play")->isVisible());
        QTRY_VERIFY(s->dialogOpen());
        QCOMPARE(s->text("game-result-title"), QStringLiteral("游戏结束！"));
        QCOMPARE(s->text("game-result-score-value"), QStringLiteral("30"));
        QCOMPARE(s->text("game-result-correct-value"), QStringLiteral("3/10"));
        QCOMPARE(s->text("game-result-accuracy-value"), QStringLiteral("30%"));
        QCOMPARE(UiView::accessibleName(s->item("game-result-accuracy")), QStringLiteral("正确率 30%"));
        for (const char *name : {"game-result-score", "game-result-accuracy", "game-result-again", "game-result-back"})
            QVERIFY2(s->insideDialog(QString::fromLatin1(name)), name);
        QCOMPARE(UiView::accessibleName(s->item("game-result-again")), QStringLiteral("再玩一次"));
        QCOMPARE(UiView::accessibleName(s->item("game-result-back")), QStringLiteral("返回"));
        s->ui.grab("find_char_result_1280");

        s->ui.click(s->item("game-result-again"));
        QTRY_VERIFY(!s->dialogVisible());
        QVERIFY(!game->isGameOver());
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        QCOMPARE(game->score(), 0);
        QTRY_VERIFY(s->item("find-char-game-play")->isVisible());
        QVERIFY(s->item(QStringLiteral("find-char-tile-%1").arg(game->target()->id)));
        QCOMPARE(back.size(), 0);

        for (int round = 0; round < 10; ++round) {
            QVERIFY(pick(*s, game, true));
            s->scheduler.advance(FindCharController::kCorrectDelayMs);
        }
        QTRY_VERIFY(s->dialogOpen());
        QCOMPARE(s->text("game-result-score-value"), QStringLiteral("100"));
        QCOMPARE(s->text("game-result-correct-value"), QStringLiteral("10/10"));
        QCOMPARE(s->text("game-result-accuracy-value"), QStringLiteral("100%"));
        s->ui.click(s->item("game-result-back"));
        QCOMPARE(back.size(), 1);
        QTRY_VERIFY(!s->dialogVisible());
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void sortDragOntoAHouse_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("touch");
        QTest::newRow("the right house, mouse") << true << false;
        QTest::newRow("the wrong house, mouse") << false << false;
        QTest::newRow("the right house, touch") << true << true;
        QTest::newRow("the wrong house, touch") << false << true;
    }
    // A character dragged with the mouse or a finger: the tile follows the pointer held where it was grabbed,
    // a grey tile keeps its place, and the house under it lights up; dropped on its own house it
    // moves in after 500 ms, dropped on the other house it turns that house red and stays.
    void sortDragOntoAHouse()
    {
        QFETCH(bool, right);
        QFETCH(bool, touch);
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
        QVERIFY(game);
        Pointer pointer{s->window(), touch ? touchScreen : nullptr};
        QCOMPARE(s->text("sort-hint"), QStringLiteral("把字拖回对应的主题家，也可以先点字再点家"));
        QCOMPARE(game->categories().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(UiView::accessibleName(s->item(QStringLiteral("sort-house-%1").arg(i))),
                     QStringLiteral("主题小屋 ") + game->categories().at(i).first);
            QCOMPARE(s->text(QStringLiteral("sort-house-%1-theme").arg(i)), game->categories().at(i).first);
        }
        // Equally wide, side by side.
        QQuickItem *house0 = s->item("sort-house-0");
        QQuickItem *house1 = s->item("sort-house-1");
        QCOMPARE(house0->width(), house1->width());
        QCOMPARE(house0->y(), house1->y());

        const Character word = game->words().first();
        const QString wordName = QStringLiteral("sort-word-%1").arg(word.id);
        QCOMPARE(UiView::accessibleName(s->item(wordName)), QStringLiteral("字 ") + word.character);
        const int target = right ? houseOf(game, word.theme) : 1 - houseOf(game, word.theme);
        QQuickItem *house = s->item(QStringLiteral("sort-house-%1").arg(target));
        QQuickItem *tile = s->item(wordName + "-tile");
        QQuickItem *placeholder = s->item(wordName + "-placeholder");
        const QPointF home = tile->mapToScene(QPointF(0, 0));
        QVERIFY(!placeholder->isVisible());

        // Grabbed off centre, carried to the middle of the house.
        const QPointF grabbedAt(tile->width() * 0.3, tile->height() * 0.7);
        const QPoint from = tile->mapToScene(grabbedAt).toPoint();
        const QPoint to = s->ui.centre(house);
        pointer.drag(from, to);
        QVERIFY(placeholder->isVisible());
        const QPointF held = tile->mapFromScene(QPointF(to));
        QVERIFY2(qAbs(held.x() - grabbedAt.x()) <= 1.5 && qAbs(held.y() - grabbedAt.y()) <= 1.5,
                 qPrintable(QStringLiteral("held at %1,%2").arg(held.x()).arg(held.y())));
        // Dragged over, the house is a deeper purple than the other.
        QQuickItem *otherHouse = s->item(QStringLiteral("sort-house-%1").arg(1 - target));
        const auto deeper = [&] {
            const QImage now = s->ui.view.grabWindow();
            const Look over = lookOf(now, s->ui, house);
            const Look other = lookOf(now, s->ui, otherHouse);
            return describe(over) == QLatin1String("purple/purple") && describe(other) == QLatin1String("purple/purple")
                   && over.fillColour.hsvSaturation() > other.fillColour.hsvSaturation() + 10;
        };
        QTRY_VERIFY(deeper());
        if (!touch)
            s->ui.grab(right ? "sort_drag_right_1280" : "sort_drag_wrong_1280");

        pointer.release();
        QCOMPARE(game->drops(), 1);
        QCOMPARE(game->score(), right ? 10 : 0);
        QCOMPARE(s->item("game-score")->property("score").toInt(), right ? 10 : 0);
        const QString verdict = right ? QStringLiteral("green/green") : QStringLiteral("red/red");
        QTRY_COMPARE(describe(lookOf(s->ui.view.grabWindow(), s->ui, house)), verdict);
        // The tile goes back to its place, shown faint while its drop is shown.
        QTRY_COMPARE(tile->mapToScene(QPointF(0, 0)), home);
        QTRY_VERIFY(!placeholder->isVisible());
        QTRY_COMPARE(tile->opacity(), 0.3);
        if (!touch)
            s->ui.grab(right ? "sort_dropped_right_1280" : "sort_dropped_wrong_1280");

        const QString placedName = QStringLiteral("sort-house-%1-placed-%2").arg(target).arg(word.id);
        const int delay = right ? SortController::kRightDelayMs : SortController::kWrongDelayMs;
        s->scheduler.advance(delay - 1);
        QVERIFY(s->item(wordName));
        QVERIFY(!s->item(placedName));
        s->scheduler.advance(1);
        QTRY_COMPARE(describe(lookOf(s->ui.view.grabWindow(), s->ui, house)), QStringLiteral("purple/purple"));
        if (right) {
            QVERIFY(!s->item(wordName));
            QVERIFY(s->item(placedName));
            QCOMPARE(UiView::accessibleName(s->item(placedName)), word.character);
            QCOMPARE(game->words().size(), 5);
        } else {
            QVERIFY(!s->item(placedName));
            QCOMPARE(s->item(wordName + "-tile"), tile);
            QTRY_COMPARE(tile->opacity(), 1.0);
            QCOMPARE(game->words().size(), 6);
        }
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // Without dragging: a tap (mouse or finger) or Space on a character chooses it, a second one
    // lets it go, and a tap or Return on a house then drops the chosen character there, right or
    // wrong as a drag would.
    void sortByTapsAndKeys_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("right");
        for (const char *input : {"mouse", "touch", "keys"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, the right house").arg(input))) << input << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, the wrong house").arg(input))) << input << false;
        }
    }

    void sortByTapsAndKeys()
    {
        QFETCH(QString, input);
        QFETCH(bool, right);
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1024, 600), sixOfTwoThemes());
        QVERIFY(game);
        const Character word = game->words().at(2);
        QQuickItem *tile = s->item(QStringLiteral("sort-word-%1").arg(word.id));
        const int target = right ? houseOf(game, word.theme) : 1 - houseOf(game, word.theme);
        QQuickItem *house = s->item(QStringLiteral("sort-house-%1").arg(target));
        const auto press = [&](QQuickItem *item) {
            if (input == QLatin1String("keys")) {
                item->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(s->window(), item == tile ? Qt::Key_Space : Qt::Key_Return);
            } else if (input == QLatin1String("touch")) {
                QTest::touchEvent(s->window(), touchScreen).press(0, s->ui.centre(item), s->window());
                QTest::touchEvent(s->window(), touchScreen).release(0, s->ui.centre(item), s->window());
            } else {
                s->ui.click(item);
            }
        };

        // Chosen, let go, chosen again.
        press(tile);
        QTRY_COMPARE(game->chosenId(), std::optional<qint64>(word.id));
        QCOMPARE(s->text("sort-hint"), QStringLiteral("再点一下它的主题家"));
        s->ui.grab(QStringLiteral("sort_chosen_1024x600"));
        press(tile);
        QTRY_VERIFY(!game->chosenId());
        press(tile);
        QTRY_VERIFY(game->chosenId());
        QCOMPARE(game->drops(), 0);

        press(house);
        QTRY_COMPARE(game->drops(), 1);
        QVERIFY(!game->chosenId());
        QCOMPARE(game->score(), right ? 10 : 0);
        s->scheduler.advance(right ? SortController::kRightDelayMs : SortController::kWrongDelayMs);
        const QString placedName = QStringLiteral("sort-house-%1-placed-%2").arg(target).arg(word.id);
        QTRY_COMPARE(s->item(placedName) != nullptr, right);
        QCOMPARE(game->words().size(), right ? 5 : 6);
        // A house tapped with nothing chosen does nothing.
        press(house);
        QCOMPARE(game->drops(), 1);
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // Let go over the instructions, outside every house: nothing is counted and the tile goes back.
    void sortDropOutsideEveryHouse()
    {
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
        QVERIFY(game);
        const Character word = game->words().last();
        QQuickItem *tile = s->item(QStringLiteral("sort-word-%1-tile").arg(word.id));
        const QPointF home = tile->mapToScene(QPointF(0, 0));
        const QPoint to = s->ui.centre(s->item("sort-hint"));
        Pointer pointer{s->window()};
        pointer.drag(s->ui.centre(tile), to);
        QVERIFY(tile->mapToScene(QPointF(0, 0)) != home);
        pointer.release();
        QTRY_COMPARE(tile->mapToScene(QPointF(0, 0)), home);
        QCOMPARE(game->drops(), 0);
        QCOMPARE(game->score(), 0);
        QCOMPARE(game->words().size(), 6);
        QCOMPARE(tile->opacity(), 1.0);
        QTRY_VERIFY(!s->item(QStringLiteral("sort-word-%1-placeholder").arg(word.id))->isVisible());
        const QImage shot = s->ui.view.grabWindow();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(describe(lookOf(shot, s->ui, s->item(QStringLiteral("sort-house-%1").arg(i)))), QStringLiteral("purple/purple"));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // A child who picks up the next character while the last one is still moving into its house
    // keeps hold of it: the tile stays under the pointer and its drop counts.
    void sortDragSurvivesAnotherPlacement()
    {
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
        QVERIFY(game);
        const Character first = game->words().at(0);
        const Character second = game->words().at(1);
        const auto houseFor = [&](const Character &c) {
            return s->item(QStringLiteral("sort-house-%1").arg(houseOf(game, c.theme)));
        };
        QQuickItem *firstTile = s->item(QStringLiteral("sort-word-%1-tile").arg(first.id));
        Pointer pointer{s->window()};
        pointer.drag(s->ui.centre(firstTile), s->ui.centre(houseFor(first)));
        pointer.release();
        QCOMPARE(game->score(), 10);

        // The second tile sits after the first: when the first leaves the pool, the second's
        // slot closes up while the tile stays in the hand.
        QPointer<QQuickItem> secondTile = s->item(QStringLiteral("sort-word-%1-tile").arg(second.id));
        QQuickItem *secondSlot = s->item(QStringLiteral("sort-word-%1").arg(second.id));
        const QPointF grabbedAt(secondTile->width() / 2, secondTile->height() / 2);
        const QPoint to = s->ui.centre(houseFor(second)) + QPoint(0, 60);
        pointer.drag(s->ui.centre(secondTile), to);
        const qreal slotBefore = secondSlot->x();
        s->scheduler.advance(SortController::kRightDelayMs);
        QCOMPARE(game->words().size(), 5);
        QVERIFY(!s->item(QStringLiteral("sort-word-%1").arg(first.id)));
        QVERIFY(secondTile);
        QVariant closedUp;
        QVERIFY(QMetaObject::invokeMethod(s->item("sort-pool-tiles"), "xOf", Q_RETURN_ARG(QVariant, closedUp), Q_ARG(QVariant, 0)));
        QVERIFY(closedUp.toReal() < slotBefore);
        QTRY_COMPARE(secondSlot->x(), closedUp.toReal());
        const QPointF held = secondTile->mapFromScene(QPointF(to));
        QVERIFY2(qAbs(held.x() - grabbedAt.x()) <= 1.5 && qAbs(held.y() - grabbedAt.y()) <= 1.5,
                 qPrintable(QStringLiteral("held at %1,%2").arg(held.x()).arg(held.y())));
        pointer.release();
        QTRY_COMPARE(secondTile->mapToScene(QPointF(0, 0)), secondSlot->mapToScene(QPointF(0, 0)));
        QCOMPARE(game->drops(), 2);
        QCOMPARE(game->score(), 20);
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // Ten boards, the first with two wrong drops: the dialog counts the drops (60 of 62) so the
    // accuracy stays below 100 %; "再玩一次" lays out a fresh board at 1/10.
    void sortResultCountsDrops()
    {
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
        QVERIFY(game);
        const auto otherTheme = [&](const Character &c) {
            return game->categories().at(1 - houseOf(game, c.theme)).first;
        };
        game->drop(otherTheme(game->words().at(0)), game->words().at(0).id);
        game->drop(otherTheme(game->words().at(1)), game->words().at(1).id);
        for (int board = 0; board < 10; ++board) {
            QCOMPARE(s->text("game-progress-text"), QStringLiteral("%1/10").arg(board + 1));
            QCOMPARE(game->words().size(), 6);
            const QList<Character> words = game->words();
            for (int i = 0; i < words.size(); ++i) {
                game->drop(words[i].theme, words[i].id);
                if (board == 3 && i == 3) {
                    // Mid-board: four characters home, the fifth just dropped right.
                    s->scheduler.advance(SortController::kRightDelayMs);
                    game->drop(words[4].theme, words[4].id);
                    QQuickItem *fading = s->item(QStringLiteral("sort-word-%1-tile").arg(words[4].id));
                    QTRY_COMPARE(fading->opacity(), 0.3);
                    s->ui.grab("sort_mid_1280");
                    ++i;
                }
            }
            s->scheduler.advance(SortController::kRightDelayMs);
        }
        QVERIFY(game->isGameOver());
        QVERIFY(!s->item("sort-game-play")->isVisible());
        QTRY_VERIFY(s->dialogOpen());
        QCOMPARE(s->text("game-result-score-value"), QStringLiteral("600"));
        QCOMPARE(s->text("game-result-correct-value"), QStringLiteral("60/62"));
        QCOMPARE(s->text("game-result-accuracy-value"), QStringLiteral("96%"));
        s->ui.grab("sort_result_1280");

        s->ui.click(s->item("game-result-again"));
        QTRY_VERIFY(!s->dialogVisible());
        QTRY_VERIFY(s->item("sort-game-play")->isVisible());
        QCOMPARE(s->text("game-progress-text"), QStringLiteral("1/10"));
        QCOMPARE(game->drops(), 0);
        for (const Character &c : game->words())
            QVERIFY(s->item(QStringLiteral("sort-word-%1").arg(c.id)));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void assistiveTechnologyReachesEveryText_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("state");
        for (const char *state : {"playing", "answered", "over"})
            QTest::newRow(qPrintable(QStringLiteral("find, %1").arg(state))) << "find" << state;
        for (const char *state : {"playing", "chosen", "answered", "over"})
            QTest::newRow(qPrintable(QStringLiteral("sort, %1").arg(state))) << "sort" << state;
    }

    // Each screen of the two games: at the start, with a character chosen, just after an answer
    // (the marks and colours of right and wrong), and the end dialog.
    void assistiveTechnologyReachesEveryText()
    {
        QFETCH(QString, game);
        QFETCH(QString, state);
        auto s = screen();
        if (game == "find") {
            auto *find = s->open<FindCharController>("FindCharGamePage", QSize(1280, 800), firstOf(4));
            QVERIFY(find);
            if (state == "answered")
                QVERIFY(pick(*s, find, false));
            for (int round = 0; state == "over" && round < 10; ++round) {
                QVERIFY(pick(*s, find, true));
                s->scheduler.advance(FindCharController::kCorrectDelayMs);
            }
        } else {
            auto *sort = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
            QVERIFY(sort);
            if (state == "chosen")
                sort->choose(sort->words().at(0).id);
            if (state == "answered") {
                const Character first = sort->words().at(0);
                const Character second = sort->words().at(1);
                sort->drop(first.theme, first.id);
                sort->drop(sort->categories().at(1 - houseOf(sort, second.theme)).first, second.id);
            }
            for (int board = 0; state == "over" && board < 10; ++board) {
                const QList<Character> words = sort->words();
                for (const Character &c : words) {
                    sort->drop(c.theme, c.id);
                    s->scheduler.advance(SortController::kRightDelayMs);
                }
            }
        }
        if (state == "over")
            QTRY_VERIFY(s->dialogOpen());
        settleLayout(s->window());
        const QStringList problems = accessibilityProblems(s->window());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    void findCharByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    // A whole find game without a pointer: Tab goes from the way back to the speaker and the
    // tiles in reading order; the key says the character again on the speaker and picks a tile;
    // at the end Tab reaches the dialog's buttons and the key plays again.
    void findCharByKeyboard()
    {
        QFETCH(int, key);
        auto s = screen();
        auto *game = s->open<FindCharController>("FindCharGamePage", QSize(1280, 800), firstOf(4));
        QVERIFY(game);
        QStringList order{"find-char-game-back", "find-char-speaker"};
        for (const Character &c : game->options())
            order << QStringLiteral("find-char-tile-%1").arg(c.id);
        QCOMPARE(s->ui.tabThrough(int(order.size()) + 1), order + QStringList{order.first()});
        // Each shows a ring while it has the focus.
        for (const QString &name : order)
            QVERIFY2(s->ui.focusChangesLook(s->item(name)), qPrintable(name));
        s->item("find-char-game-back")->forceActiveFocus(Qt::TabFocusReason);

        s->scheduler.advance(FindCharController::kVoiceDelayMs);
        QTRY_COMPARE(s->voiceLoads().size(), 1);
        QCOMPARE(s->ui.tabThrough(1), QStringList{"find-char-speaker"});
        QTest::keyClick(s->window(), Qt::Key(key));
        QTRY_COMPARE(s->voiceLoads().size(), 2);

        for (int round = 0; round < 10; ++round) {
            const QString target = QStringLiteral("find-char-tile-%1").arg(game->target()->id);
            QCOMPARE(s->ui.tabTo(target, 6).constLast(), target);
            QTest::keyClick(s->window(), Qt::Key(key));
            QCOMPARE(game->score(), 10 * (round + 1));
            // A screen reader hears what the green tile shows.
            QCOMPARE(QAccessible::queryAccessibleInterface(s->item(target))->text(QAccessible::Description),
                     QStringLiteral("对了"));
            s->scheduler.advance(FindCharController::kCorrectDelayMs);
        }
        QTRY_VERIFY(s->dialogOpen());
        QCOMPARE(s->ui.tabTo("game-result-again", 4).constLast(), QStringLiteral("game-result-again"));
        QTest::keyClick(s->window(), Qt::Key(key));
        QTRY_VERIFY(!s->dialogVisible());
        QVERIFY(!game->isGameOver());
        QCOMPARE(game->score(), 0);
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }

    // Tab goes from the way back through the characters in the pool to the houses.
    void sortTabOrder()
    {
        auto s = screen();
        auto *game = s->open<SortController>("SortGamePage", QSize(1280, 800), sixOfTwoThemes());
        QVERIFY(game);
        QStringList order{"sort-game-back"};
        for (const Character &c : game->words())
            order << QStringLiteral("sort-word-%1").arg(c.id);
        order << "sort-house-0" << "sort-house-1";
        QCOMPARE(s->ui.tabThrough(int(order.size())), order);
    }

    void narrowWindows_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("find-char") << "FindCharGamePage";
        QTest::newRow("sort") << "SortGamePage";
    }
    // A phone-sized window: everything within the window, the sort pool wrapped in centred rows.
    void narrowWindows()
    {
        QFETCH(QString, page);
        auto s = screen();
        const QSize size(390, 844);
        const bool sort = page == QLatin1String("SortGamePage");
        const bool opened = sort ? s->open<SortController>(page.toUtf8(), size, sixOfTwoThemes()) != nullptr
                                 : s->open<FindCharController>(page.toUtf8(), size, firstOf(4)) != nullptr;
        QVERIFY(opened);
        // The progress bar fills a tenth of its track at the first round.
        QQuickItem *bar = s->item("game-progress-bar");
        QQuickItem *fill = bar->childItems().value(0);
        QVERIFY(fill);
        QTRY_COMPARE(qRound(fill->width()), qRound(bar->width() / 10));
        const QRectF window(QPointF(0, 0), QSizeF(size));
        const QStringList names = sort ? QStringList{"sort-pool", "sort-house-0", "sort-house-1"}
                                       : QStringList{"find-char-prompt", "find-char-tiles"};
        for (const QString &name : names) {
            QQuickItem *item = s->item(name);
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(window.contains(rect), qPrintable(name));
        }
        if (sort) {
            // Six tiles in rows of four and two, each row centred in the pool.
            QQuickItem *pool = s->item("sort-pool");
            const QRectF poolRect = pool->mapRectToScene(QRectF(0, 0, pool->width(), pool->height()));
            QMap<int, QRectF> rows;
            for (int id = 1; id <= 6; ++id) {
                QQuickItem *tile = s->item(QStringLiteral("sort-word-%1").arg(id));
                const QRectF r = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
                QVERIFY(poolRect.contains(r));
                rows[int(r.top())] = rows.value(int(r.top())).united(r);
            }
            QCOMPARE(rows.size(), 2);
            for (const QRectF &row : rows)
                QVERIFY2(qAbs(row.center().x() - poolRect.center().x()) <= 1, "row centred");
        }
        s->ui.grab(sort ? "sort_390" : "find_char_390");
        QVERIFY2(s->ui.warnings.isEmpty(), qPrintable(s->ui.warnings.join('\n')));
    }
};

QTEST_MAIN(TestRoundGamePages)
#include "tst_round_game_pages.moc"
