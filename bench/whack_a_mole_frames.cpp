// Frame times of whack-a-mole waves in Qt Quick's software renderer at 1280 × 800: the game screen
// over its real controller and timers, each voice ending 400 ms after it starts, and a quick child
// tapping the right mole 350 ms after a wave becomes playable (on every third wave a wrong mole
// first). Prints the time each frame took to synchronise and render, and the intervals between
// frames while a mole rises, sinks, shrinks or changes colour. The frame that paints the meadow
// (the field's first) is reported on its own, with the number of times the meadow was painted.
//   QT_QPA_PLATFORM=offscreen build/bench/whack-a-mole-frames [waves]

#include "core/audio/audio_player_manager.h"
#include "presentation/game/whack_a_mole_controller.h"
#include "quick_page.h"
#include "support/scripted_player.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using mt::bench::findItem;
using mt::bench::report;

namespace {

QList<Character> characters()
{
    static const QString chars = QStringLiteral("日月山水火木土石");
    QList<Character> list;
    for (int i = 0; i < chars.size(); ++i) {
        Character c;
        c.id = 100 + i;
        c.character = chars.at(i);
        c.audioChar = QStringLiteral("https://voices.test/char/%1.mp3").arg(c.id);
        list.append(c);
    }
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // The screen is given its characters directly; nothing may reach the user's own stores.
    QStandardPaths::setTestModeEnabled(true);
    QFont::insertSubstitutions(QStringLiteral("PingFang SC"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")});
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int waves = argc > 1 ? std::max(1, QString::fromUtf8(argv[1]).toInt()) : 12;

    test::PlayerScript script;
    AudioPlayerManager audio(script.factory());

    QTemporaryDir dir;
    QQuickView view;
    if (!bench::loadPage(view, dir, "import QtQuick\nimport Mingtu\nWhackAMoleGamePage {}\n"))
        return 1;
    auto *game = qobject_cast<WhackAMoleController *>(view.rootObject()->property("controller").value<QObject *>());
    QQuickItem *meadow = findItem(view.rootObject(), QStringLiteral("whack-meadow"));
    std::vector<QQuickItem *> holes;
    for (int i = 0; i < WhackAMoleController::kHoles; ++i)
        holes.push_back(findItem(view.rootObject(), QStringLiteral("whack-hole-%1").arg(i)));
    if (!game || !meadow || std::count(holes.begin(), holes.end(), nullptr) > 0)
        return 1;
    game->setAudio(&audio);
    game->setRandomSeed(7);
    game->useCharacters(characters());

    // Frames: the time from synchronising to the end of rendering, and the interval from the
    // previous frame's end while moles move (the first frame of a movement, after a rest, has no
    // interval). A frame in which the meadow is painted is kept apart.
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = 0;
    qint64 lastFrameEnd = -1;
    bool moving = false;
    bool wasMoving = false;
    int paintsBefore = 0;
    int frames = 0;
    double firstFrameMs = -1;
    std::vector<double> meadowFrameMs;
    std::vector<double> frameMs;
    std::vector<double> intervalMs;
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] {
        frameStart = clock.nsecsElapsed();
        paintsBefore = meadow->property("paintCount").toInt();
        moving = std::any_of(holes.begin(), holes.end(), [](QQuickItem *h) { return h->property("moving").toBool(); });
    }, Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] {
        const qint64 end = clock.nsecsElapsed();
        const double ms = double(end - frameStart) / 1e6;
        const bool painted = meadow->property("paintCount").toInt() != paintsBefore;
        if (frames++ == 0)
            firstFrameMs = ms;
        else
            (painted ? meadowFrameMs : frameMs).push_back(ms);
        if (lastFrameEnd >= 0 && moving && wasMoving)
            intervalMs.push_back(double(end - lastFrameEnd) / 1e6);
        lastFrameEnd = end;
        wasMoving = moving;
    }, Qt::DirectConnection);

    // The child: ends each voice 400 ms after it starts, taps once the wave can be played.
    QSet<const test::ScriptedPlayer *> ending;
    int tappedWave = -1;
    int wrongTriedWave = -1;
    int solved = 0;
    bool tapPending = false;
    const auto tap = [&](int index) {
        QQuickItem *hole = holes[size_t(index)];
        const QPointF centre = hole->mapToScene(QPointF(hole->width() / 2, hole->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    };
    const auto holeOf = [&](bool target) {
        for (int i = 0; i < WhackAMoleController::kHoles; ++i) {
            const auto &c = game->holeCharacter(i);
            if (c && game->holeVisible(i) && (c->id == game->target()->id) == target)
                return i;
        }
        return -1;
    };
    QTimer child;
    child.setInterval(20);
    QObject::connect(&child, &QTimer::timeout, &app, [&] {
        if (script.players.size() > 1) {
            test::ScriptedPlayer *voice = script.players.back();
            if (voice->isPlaying() && !ending.contains(voice)) {
                ending.insert(voice);
                QTimer::singleShot(400, &app, [voice] { voice->endPlayback(); });
            }
        }
        if (tapPending || !game->isPlaying() || game->isGameOver() || game->waveLocked() || game->inputLocked())
            return;
        const int wave = game->waveSerial();
        if (wave == tappedWave)
            return;
        tapPending = true;
        QTimer::singleShot(350, &app, [&, wave] {
            tapPending = false;
            if (wave != game->waveSerial() || game->inputLocked())
                return;
            const int wrong = holeOf(false);
            if (solved % 3 == 2 && wrongTriedWave != wave && wrong >= 0) {
                wrongTriedWave = wave;
                tap(wrong);
                return;
            }
            tappedWave = wave;
            tap(holeOf(true));
            if (++solved >= waves)
                QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        });
    });

    view.show();
    QTimer::singleShot(500, &app, [&] {
        game->startGame();
        child.start();
    });
    // The game lasts 45 s: stop there whatever the waves.
    QTimer::singleShot(47000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("whack-a-mole waves at 1280x800, %s, software renderer: %d waves solved, %d taps, score %d\n",
                qPrintable(QGuiApplication::platformName()), solved, game->attempts(), game->score());
    std::printf("first frame (start screen)    %6.2f ms\n", firstFrameMs);
    std::printf("meadow painted %d time(s); later frames that painted it: %zu (max %.2f ms)\n",
                meadow->property("paintCount").toInt(), meadowFrameMs.size(),
                meadowFrameMs.empty() ? 0.0 : *std::max_element(meadowFrameMs.begin(), meadowFrameMs.end()));
    report("sync + render per frame", frameMs);
    report("interval while moles move", intervalMs);
    return 0;
}
