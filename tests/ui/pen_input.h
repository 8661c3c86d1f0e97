#pragma once

// Pen strokes drawn on the real writing grid with the mouse: each point of a stroke is one event,
// delayed by the time between its point and the one before, so the trace arrives with the strokes'
// own durations (QTest moves the events' time stamps on by each delay).

#include "support/pen_traces.h"
#include "ui/ui_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>

namespace mt::test {

inline void drawOnGrid(QQuickWindow *window, QQuickItem *grid, const QList<PenStroke> &strokes)
{
    settleLayout(window);
    const auto at = [grid](QPointF p) { return grid->mapToScene(p).toPoint(); };
    double last = strokes.isEmpty() || strokes.first().isEmpty() ? 0 : strokes.first().first().ms;
    const auto delay = [&last](double ms) {
        const int wait = std::max(1, int(std::lround(ms - last)));
        last = ms;
        return wait;
    };
    for (const PenStroke &stroke : strokes) {
        if (stroke.isEmpty())
            continue;
        QTest::mousePress(window, Qt::LeftButton, {}, at(stroke.first().at), delay(stroke.first().ms));
        for (qsizetype i = 1; i < stroke.size(); ++i)
            QTest::mouseMove(window, at(stroke[i].at), delay(stroke[i].ms));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(stroke.last().at), 1);
        last += 1;
    }
}

} // namespace mt::test
