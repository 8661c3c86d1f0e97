#pragma once

// Pen strokes on the writing grid for the tests of the write step: recorded traces read from
// tests/fixtures/traces (positions in the pixels of a grid of the recorded side, event times in
// ms), and strokes drawn exactly along a character's stroke data, as a pen that follows the guide.

#include "data/strokes/stroke_data_repository.h"
#include "presentation/learn/stroke_trace_check.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <algorithm>

namespace mt::test {

struct PenPoint {
    QPointF at;
    double ms = 0;
};
using PenStroke = QList<PenPoint>;

struct RecordedTrace {
    QString character;
    double gridSide = 0;
    QList<PenStroke> strokes;
};

// tests/fixtures/traces/<name>.json: {"character", "gridSide", "strokes": [[[x, y, ms], ...], ...]}.
inline RecordedTrace loadRecordedTrace(const QString &name)
{
    QFile file(qEnvironmentVariable("MINGTU_TEST_SOURCE_DIR") + QStringLiteral("/tests/fixtures/traces/") + name
               + QStringLiteral(".json"));
    RecordedTrace trace;
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    trace.character = json.value("character").toString();
    trace.gridSide = json.value("gridSide").toDouble();
    for (const QJsonValue stroke : json.value("strokes").toArray()) {
        PenStroke pen;
        for (const QJsonValue point : stroke.toArray()) {
            const QJsonArray p = point.toArray();
            pen.append({QPointF(p.at(0).toDouble(), p.at(1).toDouble()), p.at(2).toDouble()});
        }
        trace.strokes.append(pen);
    }
    return trace;
}

// The trace moved onto a grid of another side, as the same hand on a bigger or smaller grid.
inline QList<PenStroke> onGrid(const RecordedTrace &trace, double gridSide)
{
    const QRectF from = writingModelBox(trace.gridSide);
    const QRectF to = writingModelBox(gridSide);
    QList<PenStroke> strokes = trace.strokes;
    for (PenStroke &stroke : strokes) {
        for (PenPoint &p : stroke)
            p.at = to.topLeft() + (p.at - from.topLeft()) * (to.width() / from.width());
    }
    return strokes;
}

// A pen along each stroke of the character's data in a grid of that side, in order: each stroke
// takes `strokeMs`, with `gapMs` between strokes; three moves per segment. `reversed` holds the
// 1-based numbers of strokes drawn from their end.
inline QList<PenStroke> strokesAlongGuide(const QString &character, double gridSide, QList<int> reversed = {},
                                          double strokeMs = 300, double gapMs = 200)
{
    QList<PenStroke> strokes;
    const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character);
    if (!data)
        return strokes;
    const QRectF box = writingModelBox(gridSide);
    double t = 0;
    for (int n = 1; n <= data->totalStrokes(); ++n) {
        QList<QPointF> points;
        for (const StrokePoint &p : data->strokes[n - 1].points)
            points.append(box.topLeft() + QPointF(p.x * box.width(), p.y * box.height()));
        if (reversed.contains(n))
            std::reverse(points.begin(), points.end());
        QList<QPointF> dense{points.first()};
        for (qsizetype i = 1; i < points.size(); ++i) {
            for (int k = 1; k <= 3; ++k)
                dense.append(points[i - 1] + (points[i] - points[i - 1]) * (k / 3.0));
        }
        PenStroke pen;
        for (qsizetype i = 0; i < dense.size(); ++i)
            pen.append({dense[i], t + strokeMs * double(i) / double(dense.size() - 1)});
        strokes.append(pen);
        t += strokeMs + gapMs;
    }
    return strokes;
}

// Plays the strokes on anything with traceDown, traceMove and traceUp (the learn session).
template <typename Tracer>
void replayTrace(Tracer &tracer, const QList<PenStroke> &strokes)
{
    for (const PenStroke &stroke : strokes) {
        if (stroke.isEmpty())
            continue;
        tracer.traceDown(stroke.first().at.x(), stroke.first().at.y(), stroke.first().ms);
        for (qsizetype i = 1; i < stroke.size(); ++i)
            tracer.traceMove(stroke[i].at.x(), stroke[i].at.y(), stroke[i].ms);
        tracer.traceUp(stroke.last().at.x(), stroke.last().at.y(), stroke.last().ms);
    }
}

} // namespace mt::test
