#include "presentation/learn/stroke_trace_check.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace mt {

namespace {

// Tolerances in units of the writing box's side, chosen for a young child's finger: the pen may
// start a fifth of the box away and wander off the model by as much on average.
constexpr double kStartTolerance = 0.22;
constexpr double kMeanOffsetTolerance = 0.2;
// The way the pen sets off (to a quarter of the stroke) may turn up to 60 degrees from the model's.
constexpr double kMinDirectionCosine = 0.5;
// Shape, with both strokes scaled to length 1 and laid on their start: how far they may differ
// on average and at most (a straight line where a 横折 belongs differs by 0.25 on average).
constexpr double kMeanShapeTolerance = 0.18;
constexpr double kMaxShapeTolerance = 0.45;
// A finger wanders by about its own width whatever the stroke's length: the shape of a stroke
// shorter than this (in box sides) is judged as if it were this long, so a short 横 is not held to
// a stricter line than a long one.
constexpr double kShapeLengthFloor = 0.7;
// Length against the model's: not a dab, not a scribble.
constexpr double kMinLengthRatio = 0.35;
constexpr double kMaxLengthRatio = 2.5;
constexpr double kShortStrokeAllowance = 0.12;
constexpr int kSamples = 16;

double lengthOf(const QList<QPointF> &points)
{
    double length = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        length += QLineF(points[i - 1], points[i]).length();
    return length;
}

// The point that lies that fraction of the polyline's length from its start.
QPointF pointAlong(const QList<QPointF> &points, double total, double fraction)
{
    double remaining = total * fraction;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double segment = QLineF(points[i - 1], points[i]).length();
        if (remaining <= segment && segment > 0)
            return points[i - 1] + (points[i] - points[i - 1]) * (remaining / segment);
        remaining -= segment;
    }
    return points.last();
}

// kSamples points evenly spaced along the polyline, its ends included.
QList<QPointF> resample(const QList<QPointF> &points, double total)
{
    QList<QPointF> samples;
    samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i)
        samples.append(pointAlong(points, total, double(i) / (kSamples - 1)));
    return samples;
}

double cosine(const QPointF &a, const QPointF &b)
{
    const double na = std::hypot(a.x(), a.y());
    const double nb = std::hypot(b.x(), b.y());
    if (na == 0 || nb == 0)
        return -1;
    return (a.x() * b.x() + a.y() * b.y()) / (na * nb);
}

} // namespace

bool tracedStrokeMatches(const Stroke &expected, const TracedStroke &traced)
{
    if (expected.points.size() < 2 || traced.size() < 2)
        return false;
    QList<QPointF> model;
    model.reserve(expected.points.size());
    for (const StrokePoint &p : expected.points)
        model.append(QPointF(p.x, p.y));
    const double modelLength = lengthOf(model);
    const double tracedLength = lengthOf(traced);
    if (modelLength <= 0 || tracedLength <= 0)
        return false;

    if (QLineF(model.first(), traced.first()).length() > kStartTolerance)
        return false;
    if (tracedLength < kMinLengthRatio * modelLength
        || tracedLength > std::max(kMaxLengthRatio * modelLength, modelLength + kShortStrokeAllowance))
        return false;
    const QPointF modelWay = pointAlong(model, modelLength, 0.25) - model.first();
    const QPointF tracedWay = pointAlong(traced, tracedLength, 0.25) - traced.first();
    if (cosine(modelWay, tracedWay) < kMinDirectionCosine)
        return false;

    const QList<QPointF> a = resample(model, modelLength);
    const QList<QPointF> b = resample(traced, tracedLength);
    const double shapeWeight = std::min(1.0, modelLength / kShapeLengthFloor);
    double offset = 0;
    double shapeSum = 0;
    double shapeMax = 0;
    for (int i = 0; i < kSamples; ++i) {
        offset += QLineF(a[i], b[i]).length();
        const QPointF pa = (a[i] - a[0]) / modelLength;
        const QPointF pb = (b[i] - b[0]) / tracedLength;
        const double d = QLineF(pa, pb).length() * shapeWeight;
        shapeSum += d;
        shapeMax = std::max(shapeMax, d);
    }
    return offset / kSamples <= kMeanOffsetTolerance && shapeSum / kSamples <= kMeanShapeTolerance
           && shapeMax <= kMaxShapeTolerance;
}

StrokeTraceVerdict checkStrokeTrace(const CharacterStrokeData &expected, const QList<TracedStroke> &traced)
{
    StrokeTraceVerdict verdict;
    verdict.expected = expected.totalStrokes();
    for (qsizetype i = 0; i < traced.size(); ++i) {
        if (i >= expected.strokes.size()) {
            verdict.extra = true;
            break;
        }
        if (!tracedStrokeMatches(expected.strokes[i], traced[i])) {
            verdict.retryStroke = int(i) + 1;
            break;
        }
        ++verdict.matched;
    }
    return verdict;
}

QRectF writingModelBox(double gridSide)
{
    const double side = std::max(0.0, gridSide - 2 * kWritingGridInset);
    return QRectF(kWritingGridInset, kWritingGridInset, side, side);
}

QPointF toModelUnit(const QPointF &gridPoint, double gridSide)
{
    const QRectF box = writingModelBox(gridSide);
    if (box.width() <= 0)
        return {};
    return QPointF((gridPoint.x() - box.left()) / box.width(), (gridPoint.y() - box.top()) / box.height());
}

} // namespace mt
