// The whack-a-mole screen from the real QML module over its real controller, rendered offscreen
// (and under xvfb in the _xcb twin): time and timers moved by hand, voices from scripted players
// that end when the test says. The start screen, waves played by tapping the moles, the timer
// chip, the end dialog and a replay, a voice that fails, and the screen closed in the middle of a
// game from the hub.

#include "accessibility_check.h"
#include "core/audio/audio_player_manager.h"
#include "core/time/clock.h"
#include "core/time/scheduler.h"
#include "page_session.h"
#include "presentation/game/whack_a_mole_controller.h"
#include "presentation/theme/app_theme.h"
#include "support/scripted_player.h"
#include "ui_harness.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

const QString kPrimary = QStringLiteral("#e95b3f");
const QString kRight = QStringLiteral("#43a047");

QString voiceOf(qint64 id)
{
    return QStringLiteral("https://voices.test/char/%1.mp3").arg(id);
}

// `voiced` learned characters with a voice, then `silent` ones without (one with an empty voice).
QList<Character> learned(int voiced, int silent)
{
    static const QString chars = QStringLiteral("日月山水火木土石田禾");
    QList<Character> list;
    for (int i = 0; i < voiced + silent; ++i) {
        Character c;
        c.id = 100 + i;
        c.character = chars.at(i);
        if (i < voiced)
            c.audioChar = voiceOf(c.id);
        else if (i == voiced)
            c.audioChar = QStringLiteral("  ");
        list.append(c);
    }
    return list;
}

QString colourOf(const QQuickItem *item)
{
    return item->property("color").value<QColor>().name();
}

// A device signed out, its timers and clock moved by hand and its voices scripted, showing the
// game on its own (or the hub that opens it).
struct Screen {
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC)};
    ManualScheduler scheduler{clock};
    PlayerScript script;
    std::unique_ptr<AudioPlayerManager> audio;
    PageSession session;
    std::unique_ptr<UiView> ui = std::make_unique<UiView>();
    QPointer<WhackAMoleController> game;

    Screen(const TestServer &server, const TestTls &tls) : session(server, tls)
    {
        Clock::install(&clock);
        Scheduler::install(&scheduler);
        audio = std::make_unique<AudioPlayerManager>(script.factory());
    }

    ~Screen()
    {
        ui.reset();
        Scheduler::install(nullptr);
        Clock::install(nullptr);
    }

    // The game's screen with these characters; true once it shows them.
    bool open(const QList<Character> &characters)
    {
        if (!ui->load("WhackAMoleGamePage {}", QSize(1280, 800)))
            return false;
        return attach(ui->root(), characters);
    }

    // Hands the screen's controller its voices, a fixed seed and the characters.
    bool attach(QQuickItem *page, const QList<Character> &characters)
    {
        game = qobject_cast<WhackAMoleController *>(page->property("controller").value<QObject *>());
        if (!game)
            return false;
        game->setAudio(audio.get());
        game->setRandomSeed(20261219);
        game->useCharacters(characters);
        return game->loadState() == QLatin1String("ready");
    }

    QQuickItem *item(const QString &name) const { return ui->item(name); }
    QQuickItem *hole(int index) const { return item(QStringLiteral("whack-hole-%1").arg(index)); }
    QQuickItem *mole(int index) const { return item(QStringLiteral("whack-hole-%1-mole").arg(index)); }
    QQuickItem *mark(int index) const { return item(QStringLiteral("whack-hole-%1-mark").arg(index)); }
    QString text(const QString &name) const
    {
        const QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shown(const QString &name) const
    {
        const QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    bool click(const QString &name)
    {
        QQuickItem *found = item(name);
        if (!found || !found->isVisible() || !found->isEnabled())
            return false;
        ui->click(found);
        return true;
    }
    void tap(int index) { ui->click(hole(index)); }
    QObject *endDialog() const { return ui->root()->findChild<QObject *>(QStringLiteral("whack-end-dialog")); }
    int meadowPaints() const { return item(QStringLiteral("whack-meadow"))->property("paintCount").toInt(); }

    // Starts a game from the start screen.
    bool start() { return click(QStringLiteral("whack-start")) && game->isPlaying(); }

    // Lets the voice being played now reach its end.
    bool endVoice()
    {
        if (!QTest::qWaitFor([this] { return script.players.size() > 1 && script.players.back()->isPlaying(); }, 5000))
            return false;
        script.players.back()->endPlayback();
        return true;
    }

    // Raises the current wave's moles and lets its voice end: the wave can be played.
    bool playable()
    {
        scheduler.advance(WhackAMoleController::kRevealMs);
        return endVoice() && QTest::qWaitFor([this] { return !game->waveLocked(); }, 5000);
    }

    // Every mole has finished rising, sinking, shrinking and changing colour.
    bool settled() const
    {
        return QTest::qWaitFor(
            [this] {
                for (int i = 0; i < WhackAMoleController::kHoles; ++i) {
                    if (hole(i)->property("moving").toBool())
                        return false;
                }
                return true;
            },
            5000);
    }

    bool moleUp(int index) const
    {
        const QQuickItem *m = mole(index);
        return m->isVisible() && qFuzzyCompare(m->y(), m->property("upY").toReal()) && qFuzzyCompare(m->scale(), 1.0);
    }

    // The hole that holds the wave's target, and one that holds another character (-1 when none).
    int targetHole() const { return findHole(true); }
    int wrongHole() const { return findHole(false); }
    int findHole(bool target) const
    {
        for (int i = 0; i < WhackAMoleController::kHoles; ++i) {
            const auto &c = game->holeCharacter(i);
            if (c && (c->id == game->target()->id) == target)
                return i;
        }
        return -1;
    }
    // Changes the question until the wave shows a distractor too, and makes it playable.
    bool playableWithDistractor()
    {
        for (int tries = 0; tries < 20; ++tries) {
            if (wrongHole() >= 0)
                return playable();
            game->changeQuestion();
        }
        return false;
    }

    QColor pixel(const QImage &shot, const QQuickItem *on, qreal fx, qreal fy) const
    {
        return ui->pixelAt(shot, on->mapToScene(QPointF(on->width() * fx, on->height() * fy)).toPoint());
    }
};

} // namespace

class TestWhackAMolePage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    std::unique_ptr<TestServer> server;

    std::unique_ptr<Screen> screen(const QList<Character> &characters = learned(6, 1))
    {
        auto s = std::make_unique<Screen>(*server, tls);
        return s->open(characters) ? std::move(s) : nullptr;
    }

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    // Only characters with a voice count: the start screen needs two of them.
    void startScreenOrTooFew_data()
    {
        QTest::addColumn<int>("voiced");
        QTest::addColumn<int>("silent");
        QTest::addColumn<bool>("startable");
        QTest::newRow("two voiced") << 2 << 0 << true;
        QTest::newRow("one voiced among three") << 1 << 2 << false;
        QTest::newRow("none voiced") << 0 << 4 << false;
        QTest::newRow("none learned") << 0 << 0 << false;
    }
    void startScreenOrTooFew()
    {
        QFETCH(int, voiced);
        QFETCH(int, silent);
        QFETCH(bool, startable);
        auto s = screen(learned(voiced, silent));
        QVERIFY(s);
        QCOMPARE(s->text("whack-a-mole-game-title"), "听音打地鼠");
        QCOMPARE(colourOf(s->item("whack-a-mole-game-title-bar")), "#e0701f");
        QVERIFY(!s->shown("whack-a-mole-game-loading"));
        QCOMPARE(s->shown("whack-start-screen"), startable);
        QCOMPARE(s->shown("whack-a-mole-game-too-few"), !startable);
        QCOMPARE(s->text("whack-a-mole-game-too-few"), "至少需要 2 个带字音的已学汉字才能开始");
        QVERIFY(!s->shown("whack-field-area"));
        if (!startable) {
            QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
            return;
        }
        QCOMPARE(s->text("whack-start-title"), "听音打地鼠");
        QCOMPARE(s->text("whack-start-text"), "听声音，点击阵列中相同的字\n45秒内挑战你的反应力");
        QCOMPARE(UiView::accessibleName(s->item("whack-start")), "开始游戏");
        s->ui->grab(QStringLiteral("whack_start"));

        QVERIFY(s->start());
        QVERIFY(!s->shown("whack-start-screen"));
        QVERIFY(s->shown("whack-field-area"));
        QCOMPARE(s->text("whack-score-text"), "0");
        QCOMPARE(s->text("whack-timer-text"), "45秒");
        QCOMPARE(s->text("whack-instruction"), "听音后点击相同的字");
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    // A wave: the moles rise with their characters, a tap before the voice has ended does
    // nothing, a right tap scores, shows the check and brings the next wave 800 ms later. The
    // meadow is painted once and never again while all this moves over it.
    void rightTapBringsTheNextWave()
    {
        auto s = screen();
        QVERIFY(s);
        QVERIFY(s->start());
        s->scheduler.advance(WhackAMoleController::kRevealMs);
        QVERIFY(s->settled());
        const int target = s->targetHole();
        QVERIFY(target >= 0);
        const QVariantList holes = s->game->holes();
        for (int i = 0; i < WhackAMoleController::kHoles; ++i) {
            const bool filled = s->game->holeCharacter(i).has_value();
            QCOMPARE(UiView::accessibleName(s->hole(i)),
                     filled ? QStringLiteral("字选项 ") + s->game->holeCharacter(i)->character : QStringLiteral("空地鼠洞"));
            QCOMPARE(s->moleUp(i), filled);
            if (filled)
                QCOMPARE(s->text(QStringLiteral("whack-hole-%1-char").arg(i)), s->game->holeCharacter(i)->character);
        }
        QImage shot = s->ui->grab(QStringLiteral("whack_mid_play"));
        QVERIFY(sameColor(s->pixel(shot, s->mole(target), 0.15, 0.5), QColor(kPrimary), 12));
        const int paints = s->meadowPaints();
        QCOMPARE(paints, 1);

        // The voice is still playing: the tap is ignored.
        s->tap(target);
        QCOMPARE(s->game->attempts(), 0);
        QVERIFY(!s->mark(target)->isVisible());
        QVERIFY(s->endVoice());
        QTRY_VERIFY(!s->game->waveLocked());
        QVERIFY(s->item("whack-replay")->isEnabled() && s->item("whack-change")->isEnabled());

        const int wave = s->game->waveSerial();
        s->tap(target);
        QCOMPARE(s->game->score(), 10);
        QCOMPARE(s->game->hits(), 1);
        QCOMPARE(s->text("whack-score-text"), "10");
        QVERIFY(s->mark(target)->isVisible());
        QCOMPARE(s->mark(target)->property("name").toString(), "checkCircle");
        QVERIFY(!s->item("whack-replay")->isEnabled());
        QVERIFY(!s->item("whack-change")->isEnabled());
        QVERIFY(s->settled());
        QCOMPARE(colourOf(s->mole(target)), kRight);
        QVERIFY(!s->moleUp(target));
        QCOMPARE(s->mole(target)->scale(), 0.5);
        shot = s->ui->grab(QStringLiteral("whack_right_tap"));
        QVERIFY(sameColor(s->pixel(shot, s->mark(target), 0.5, 0.25), QColor(kRight), 12));

        s->scheduler.advance(WhackAMoleController::kCorrectFeedbackMs - 1);
        QCOMPARE(s->game->waveSerial(), wave);
        s->scheduler.advance(1);
        QCOMPARE(s->game->waveSerial(), wave + 1);
        QVERIFY(!s->mark(target)->isVisible());
        QVERIFY(s->item("whack-replay")->isEnabled());
        QVERIFY(s->playable());
        QVERIFY(s->settled());
        for (int i = 0; i < WhackAMoleController::kHoles; ++i)
            QCOMPARE(s->moleUp(i), s->game->holeCharacter(i).has_value());
        s->ui->grab(QStringLiteral("whack_next_wave"));
        QCOMPARE(s->meadowPaints(), paints);

        // A new size is painted once.
        s->ui->resize(QSize(1024, 768));
        QTRY_COMPARE(s->item("whack-meadow")->width(), 1024.0);
        s->ui->grab(QStringLiteral("whack_next_wave_1024"));
        QCOMPARE(s->meadowPaints(), paints + 1);
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    // A wrong tap at score 0 keeps the score at 0, counts as an attempt and turns the mole red; it
    // rises again 600 ms later and the wave is replaced 2.5 s after that.
    void wrongTapTurnsTheMoleRed()
    {
        auto s = screen();
        QVERIFY(s);
        QVERIFY(s->start());
        QVERIFY(s->playableWithDistractor());
        QVERIFY(s->settled());
        const int wrong = s->wrongHole();
        const int wave = s->game->waveSerial();
        s->tap(wrong);
        QCOMPARE(s->game->score(), 0);
        QCOMPARE(s->game->attempts(), 1);
        QCOMPARE(s->text("whack-score-text"), "0");
        QCOMPARE(s->mark(wrong)->property("name").toString(), "cancelCircle");
        QVERIFY(s->mark(wrong)->isVisible());
        QVERIFY(s->settled());
        QCOMPARE(colourOf(s->mole(wrong)), AppTheme::lightTheme().colorScheme.error.name());
        QVERIFY(!s->moleUp(wrong));
        const QImage shot = s->ui->grab(QStringLiteral("whack_wrong_tap"));
        QVERIFY(sameColor(s->pixel(shot, s->mark(wrong), 0.5, 0.25), AppTheme::lightTheme().colorScheme.error, 12));

        s->scheduler.advance(WhackAMoleController::kWrongFeedbackMs);
        QVERIFY(!s->mark(wrong)->isVisible());
        QVERIFY(s->settled());
        QVERIFY(s->moleUp(wrong));
        QCOMPARE(colourOf(s->mole(wrong)), kPrimary);
        s->scheduler.advance(WhackAMoleController::kNextWaveMs - 1);
        QCOMPARE(s->game->waveSerial(), wave);
        s->scheduler.advance(1);
        QCOMPARE(s->game->waveSerial(), wave + 1);
        QCOMPARE(s->game->attempts(), 1);
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    // The timer chip counts down in the primary colour and turns to the error red at 10 s.
    void timerChip_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("low");
        QTest::newRow("start") << 0 << "45秒" << false;
        QTest::newRow("11 s left") << 34000 << "11秒" << false;
        QTest::newRow("10 s left") << 35000 << "10秒" << true;
        QTest::newRow("1 s left") << 44999 << "1秒" << true;
    }
    void timerChip()
    {
        QFETCH(int, elapsedMs);
        QFETCH(QString, shown);
        QFETCH(bool, low);
        auto s = screen();
        QVERIFY(s);
        QVERIFY(s->start());
        s->scheduler.advance(elapsedMs);
        QCOMPARE(s->text("whack-timer-text"), shown);
        QCOMPARE(UiView::accessibleName(s->item("whack-timer")), "剩余 " + shown);
        const QColor expected = low ? AppTheme::lightTheme().colorScheme.error : QColor(kPrimary);
        QQuickItem *chip = s->item("whack-timer");
        QCOMPARE(colourOf(chip), expected.name());
        const QImage shot = s->ui->grab(QStringLiteral("whack_timer_%1").arg(elapsedMs));
        QVERIFY(sameColor(s->ui->pixelAt(shot, chip->mapToScene(QPointF(9, chip->height() / 2)).toPoint()), expected, 12));
    }

    // After 45 s the field makes way for the end dialog with the game's figures; tapping outside
    // leaves it, "再玩一次" starts a fresh game at once, and the next end brings the dialog again,
    // whose "返回" asks to leave.
    void endDialogAndPlayAgain()
    {
        auto s = screen();
        QVERIFY(s);
        QSignalSpy finished(s->game.data(), &GameController::gameFinished);
        QSignalSpy back(s->ui->root(), SIGNAL(backRequested()));
        QVERIFY(s->start());
        QVERIFY(s->playable());
        s->tap(s->targetHole());
        s->scheduler.advance(WhackAMoleController::kCorrectFeedbackMs);
        QVERIFY(s->playableWithDistractor());
        s->tap(s->wrongHole());
        QCOMPARE(s->game->score(), 5);

        QObject *dialog = s->endDialog();
        QVERIFY(dialog);
        QSignalSpy opened(dialog, SIGNAL(opened()));
        s->scheduler.advance(45000);
        QCOMPARE(finished.size(), 1);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(!s->shown("whack-a-mole-game-play"));
        QCOMPARE(s->text("whack-end-title"), "时间到！");
        QCOMPARE(s->text("whack-end-text"), "得分：5\n命中：1/2");
        QCOMPARE(dialog->property("closePolicy").toInt(), 0); // Popup.NoAutoClose
        QCOMPARE(s->game->lastResult()->score, 5);
        QCOMPARE(s->game->lastResult()->correct, 1);
        QCOMPARE(s->game->lastResult()->total, 2);
        QCOMPARE(s->game->lastResult()->durationMs, qint64(45000));
        QCOMPARE(UiView::accessibleName(s->item("whack-end-again")), "再玩一次");
        QCOMPARE(UiView::accessibleName(s->item("whack-end-back")), "返回");
        s->ui->grab(QStringLiteral("whack_end_dialog"));

        QTest::mouseClick(&s->ui->view, Qt::LeftButton, {}, QPoint(20, 780));
        QCoreApplication::processEvents();
        QVERIFY(dialog->property("visible").toBool());

        QVERIFY(s->click("whack-end-again"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(s->game->isPlaying() && !s->game->isGameOver());
        QVERIFY(!s->shown("whack-start-screen"));
        QVERIFY(s->shown("whack-field-area"));
        QCOMPARE(s->text("whack-score-text"), "0");
        QCOMPARE(s->text("whack-timer-text"), "45秒");
        QCOMPARE(opened.size(), 1);

        s->scheduler.advance(45000);
        QCOMPARE(finished.size(), 2);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(s->text("whack-end-text"), "得分：0\n命中：0/0");
        QVERIFY(s->click("whack-end-back"));
        QCOMPARE(back.size(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(opened.size(), 2);
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    // A voice that cannot be played keeps the wave locked and says so until "重新播放" plays it.
    void failedVoiceAsksToReplay()
    {
        auto s = screen();
        QVERIFY(s);
        for (int i = 0; i < 6; ++i)
            s->script.failingSources.insert(voiceOf(100 + i));
        QVERIFY(s->start());
        s->scheduler.advance(WhackAMoleController::kRevealMs);
        QTRY_COMPARE(s->text("whack-instruction"), "声音没听清，请重新播放或换一题");
        QVERIFY(s->game->waveLocked());
        s->tap(s->targetHole());
        QCOMPARE(s->game->attempts(), 0);
        s->ui->grab(QStringLiteral("whack_voice_failed"));

        s->script.failingSources.clear();
        QVERIFY(s->click("whack-replay"));
        QCOMPARE(s->text("whack-instruction"), "听音后点击相同的字");
        QVERIFY(s->endVoice());
        QTRY_VERIFY(!s->game->waveLocked());
        s->tap(s->targetHole());
        QCOMPARE(s->game->hits(), 1);
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    void assistiveTechnologyReachesEveryText_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *state : {"start", "playing", "right", "wrong", "voice failed", "over"})
            QTest::newRow(state) << state;
    }

    // Each screen of the game: the start, a wave up, a right and a wrong tap, a voice that could
    // not be played, and the end dialog.
    void assistiveTechnologyReachesEveryText()
    {
        QFETCH(QString, state);
        auto s = screen();
        QVERIFY(s);
        if (state == "voice failed") {
            for (int i = 0; i < 6; ++i)
                s->script.failingSources.insert(voiceOf(100 + i));
        }
        if (state != "start")
            QVERIFY(s->start());
        if (state == "voice failed") {
            s->scheduler.advance(WhackAMoleController::kRevealMs);
            QTRY_COMPARE(s->text("whack-instruction"), "声音没听清，请重新播放或换一题");
        } else if (state == "playing" || state == "right") {
            QVERIFY(s->playable());
        } else if (state == "wrong") {
            QVERIFY(s->playableWithDistractor());
        }
        if (state == "right")
            s->tap(s->targetHole());
        if (state == "wrong")
            s->tap(s->wrongHole());
        if (state == "over") {
            QSignalSpy opened(s->endDialog(), SIGNAL(opened()));
            s->scheduler.advance(45000);
            QTRY_COMPARE(opened.size(), 1);
        }
        QVERIFY(s->settled());
        const QStringList problems = accessibilityProblems(&s->ui->view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    // A game without a pointer: Tab reaches the start button, whose key hands the focus to the
    // first hole; Tab goes on through the nine holes in reading order and round by the way back
    // and the two voice buttons; the key on the target's hole scores, on another's counts a
    // miss; at the end Tab reaches the dialog's buttons.
    void keyboard()
    {
        QFETCH(int, key);
        auto s = screen();
        QVERIFY(s);
        QCOMPARE(s->ui->tabThrough(2), (QStringList{"whack-a-mole-game-back", "whack-start"}));
        QTest::keyClick(&s->ui->view, Qt::Key(key));
        QVERIFY(s->game->isPlaying());
        QCOMPARE(s->ui->view.activeFocusItem(), s->hole(0));
        QVERIFY(s->playableWithDistractor());
        QStringList order;
        for (int i = 1; i < WhackAMoleController::kHoles; ++i)
            order << QStringLiteral("whack-hole-%1").arg(i);
        order << "whack-a-mole-game-back" << "whack-replay" << "whack-change" << "whack-hole-0";
        QCOMPARE(s->ui->tabThrough(int(order.size())), order);
        for (const QString &name : {QStringLiteral("whack-hole-4"), QStringLiteral("whack-a-mole-game-back")})
            QVERIFY2(s->ui->focusChangesLook(s->item(name)), qPrintable(name)); // the focus ring

        const auto pressHole = [&](int index) {
            s->hole(index)->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&s->ui->view, Qt::Key(key));
        };
        const int wrong = s->wrongHole();
        pressHole(wrong);
        QCOMPARE(s->game->attempts(), 1);
        QCOMPARE(s->game->hits(), 0);
        // A screen reader hears what the red mole and its cross show.
        QCOMPARE(QAccessible::queryAccessibleInterface(s->hole(wrong))->text(QAccessible::Description),
                 QStringLiteral("不对"));
        s->scheduler.advance(WhackAMoleController::kWrongFeedbackMs); // the mole is up again
        const int target = s->targetHole();
        pressHole(target);
        QCOMPARE(s->game->hits(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(s->hole(target))->text(QAccessible::Description),
                 QStringLiteral("对了"));
        QCOMPARE(s->game->score(), 10);

        QSignalSpy opened(s->endDialog(), SIGNAL(opened()));
        s->scheduler.advance(45000);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(s->ui->tabTo("whack-end-again", 4).constLast(), QStringLiteral("whack-end-again"));
        QTest::keyClick(&s->ui->view, Qt::Key(key));
        QTRY_VERIFY(!s->endDialog()->property("visible").toBool());
        QVERIFY(s->game->isPlaying());
        QVERIFY2(s->ui->warnings.isEmpty(), qPrintable(s->ui->warnings.join('\n')));
    }

    // Opened from the hub with the card's title and colour, and closed in the middle of a game:
    // the screen goes and takes every timer with it.
    void closingMidGameStopsItsTimers()
    {
        Screen s(*server, tls);
        QVERIFY(s.ui->load("GamePage {}", QSize(1280, 800)));
        QVERIFY(s.click("game-card-whack_a_mole"));
        QTRY_VERIFY(s.item("whack-a-mole-game"));
        QQuickItem *page = s.item("whack-a-mole-game");
        const QObject *stack = s.ui->root()->property("stack").value<QObject *>();
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(page->property("hub").value<QObject *>(), s.ui->root()->property("controller").value<QObject *>());
        QCOMPARE(s.text("whack-a-mole-game-title"), "听音打地鼠");
        QCOMPARE(colourOf(s.item("whack-a-mole-game-title-bar")), "#e0701f");
        QVERIFY(s.attach(page, learned(4, 0)));
        QTRY_VERIFY(s.shown("whack-start"));
        QVERIFY(s.start());
        QVERIFY(s.playable());
        QVERIFY(s.scheduler.pendingCount() > 0);

        QVERIFY(s.click("whack-a-mole-game-back"));
        QTRY_VERIFY(!s.game);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTRY_VERIFY(!s.item("whack-a-mole-game"));
        QCOMPARE(s.scheduler.pendingCount(), 0);
        QVERIFY(s.shown("game-hub"));
        QVERIFY2(s.ui->warnings.isEmpty(), qPrintable(s.ui->warnings.join('\n')));
    }
};

QTEST_MAIN(TestWhackAMolePage)
#include "tst_whack_a_mole_page.moc"
