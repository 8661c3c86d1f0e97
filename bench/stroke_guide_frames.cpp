// Frame times of the stroke-order animation in Qt Quick's software renderer at 1280 × 800: the
// write step's stroke guide (日, four strokes, 4.4 s) on the page background. Prints the time each
// frame took to synchronise and render, and the intervals between frames while a stroke is being
// drawn (the 300 ms rests between strokes draw nothing, so they are left out). The window's first
// frame, which paints the whole page, is reported on its own.
//   QT_QPA_PLATFORM=offscreen build/bench/stroke-guide-frames [character]

#include "quick_page.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using mt::bench::report;

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const QString character = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("日");

    QTemporaryDir dir;
    QQuickView view;
    if (!mt::bench::loadPage(view, dir,
                             "import QtQuick\nimport Mingtu\n"
                             "MtPageBackground {\n"
                             "  property alias guide: guide\n"
                             "  StrokeGuide { id: guide; anchors.centerIn: parent; size: 200; character: \""
                                 + character.toUtf8() + "\" }\n}\n"))
        return 1;
    QObject *item = view.rootObject()->property("guide").value<QObject *>();
    QObject *guide = item ? item->property("guide").value<QObject *>() : nullptr;
    if (!guide)
        return 1;

    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = 0;
    qint64 lastFrameEnd = -1;
    bool drawing = false;
    double firstFrameMs = -1;
    std::vector<double> frameMs;
    std::vector<double> intervalMs;
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] {
        frameStart = clock.nsecsElapsed();
        const double progress = guide->property("progress").toDouble();
        drawing = progress > 0 && progress < 1;
    }, Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] {
        const qint64 end = clock.nsecsElapsed();
        const double ms = double(end - frameStart) / 1e6;
        if (firstFrameMs < 0)
            firstFrameMs = ms;
        else
            frameMs.push_back(ms);
        if (lastFrameEnd >= 0 && drawing)
            intervalMs.push_back(double(end - lastFrameEnd) / 1e6);
        lastFrameEnd = end;
    }, Qt::DirectConnection);

    QObject::connect(guide, SIGNAL(completed()), &app, SLOT(quit()));
    view.show();
    // A character without stroke data never completes: stop after the longest demonstration.
    QTimer::singleShot(12000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("stroke guide of %s at 1280x800, %s, software renderer\n", qPrintable(character),
                qPrintable(QGuiApplication::platformName()));
    std::printf("first frame (whole page)   %6.2f ms\n", firstFrameMs);
    report("sync + render per frame", frameMs);
    report("interval while drawing", intervalMs);
    return 0;
}
