// Frame times of the sort game while characters are dragged, in Qt Quick's software renderer at
// 1280 × 800: the real page over its controller with six learned characters of two themes. Each
// drag picks up the pool's first character, carries it in 60 mouse moves 8 ms apart to the middle
// of its house, wiggles there and lets go; the drop lights the house, the character fades and
// moves in, the others close up, and after six drops the next board is laid out. Prints the time
// each frame took from its animations to its rendering, the intervals between frames while the
// button is held, and how long the page took to handle one mouse move. The window's first frame,
// which paints the whole page, is reported on its own.
//   QT_QPA_PLATFORM=offscreen build/bench/sort-drag-frames [drags]

#include "data/models/character.h"
#include "quick_page.h"
#include "presentation/game/sort_controller.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using mt::bench::findItem;
using mt::bench::report;

namespace {

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

mt::Character learned(qint64 id, const char *text, const char *theme)
{
    mt::Character c;
    c.id = id;
    c.character = QString::fromUtf8(text);
    c.theme = QString::fromUtf8(theme);
    return c;
}

} // namespace

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // The page reaches the process-wide scope; keep its store out of the user's data.
    QStandardPaths::setTestModeEnabled(true);
    QFont::insertSubstitutions(QStringLiteral("PingFang SC"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                QStringLiteral("Microsoft YaHei")});
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int drags = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 18;

    QTemporaryDir dir;
    QQuickView view;
    if (!mt::bench::loadPage(view, dir, "import QtQuick\nimport Mingtu\nSortGamePage { anchors.fill: parent }\n"))
        return 1;
    auto *game = qobject_cast<mt::SortController *>(view.rootObject()->property("controller").value<QObject *>());
    if (!game)
        return 1;
    game->setRandomSeed(1);
    game->useCharacters({learned(1, "日", "自然"), learned(2, "月", "自然"), learned(3, "山", "自然"),
                         learned(4, "马", "动物"), learned(5, "牛", "动物"), learned(6, "羊", "动物")});

    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = -1;
    qint64 lastFrameEnd = -1;
    bool held = false;
    double firstFrameMs = -1;
    std::vector<double> frameMs;
    std::vector<double> intervalMs;
    std::vector<double> moveMs;
    QObject::connect(&view, &QQuickWindow::afterAnimating, &view, [&] { frameStart = clock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] {
        const qint64 end = clock.nsecsElapsed();
        if (frameStart >= 0) {
            const double ms = double(end - frameStart) / 1e6;
            if (firstFrameMs < 0)
                firstFrameMs = ms;
            else
                frameMs.push_back(ms);
        }
        if (lastFrameEnd >= 0 && held)
            intervalMs.push_back(double(end - lastFrameEnd) / 1e6);
        lastFrameEnd = end;
        frameStart = -1;
    }, Qt::DirectConnection);

    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    QTest::qWait(300);

    const auto move = [&](QPoint at) {
        const qint64 start = clock.nsecsElapsed();
        QTest::mouseMove(&view, at, 8);
        moveMs.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        QTest::qWait(8);
    };
    for (int drag = 0; drag < drags && !game->isGameOver(); ++drag) {
        if (game->words().isEmpty())
            QTest::qWait(600);
        const mt::Character word = game->words().first();
        int house = 0;
        while (house < game->categories().size() && game->categories().at(house).first != word.theme)
            ++house;
        QQuickItem *tile = findItem(view.contentItem(), QStringLiteral("sort-word-%1").arg(word.id));
        QQuickItem *target = findItem(view.contentItem(), QStringLiteral("sort-house-%1").arg(house));
        if (!tile || !target)
            return 1;
        const QPoint from = centreOf(tile);
        const QPoint to = centreOf(target);
        held = true;
        QTest::mousePress(&view, Qt::LeftButton, {}, from, 8);
        for (int step = 1; step <= 60; ++step)
            move(from + (to - from) * step / 60);
        for (int step = 0; step < 20; ++step)
            move(to + QPoint(step % 2 ? 30 : -30, step % 4 < 2 ? 20 : -20));
        move(to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to, 8);
        held = false;
        // The drop shown, the character moving in and the others closing up.
        QTest::qWait(700);
    }

    std::printf("sort game drags at 1280x800, %s, software renderer, %d drops, board %s\n",
                qPrintable(QGuiApplication::platformName()), game->drops(), qPrintable(game->progressText()));
    std::printf("first frame (whole page)     %6.2f ms\n", firstFrameMs);
    report("frame: animate to rendered", frameMs);
    report("interval while held", intervalMs);
    report("one mouse move handled", moveMs);
    return 0;
}
