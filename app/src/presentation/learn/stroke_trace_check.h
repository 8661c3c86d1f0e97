#pragma once

#include "data/strokes/stroke_data_repository.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

namespace mt {

// One stroke of a child's trace, from pen-down to pen-up, in the unit square of the character's
// writing box (x to the right, y downwards), as the stroke data is.
using TracedStroke = QList<QPointF>;

// Whether one traced stroke is the expected stroke: it starts near the expected start, runs the same
// way, follows the same shape at the same place, and is neither a dab nor a scribble by length.
bool tracedStrokeMatches(const Stroke &expected, const TracedStroke &traced);

// A child's strokes compared in order with the character's strokes.
struct StrokeTraceVerdict {
    int matched = 0;                // leading traced strokes that match, in order
    std::optional<int> retryStroke; // 1-based number of the first stroke that went wrong
    bool extra = false;             // every expected stroke matched and more were traced
    int expected = 0;
    bool complete() const { return !retryStroke && !extra && matched == expected; }
};
StrokeTraceVerdict checkStrokeTrace(const CharacterStrokeData &expected, const QList<TracedStroke> &traced);

// Where the faint model character sits in a writing grid of that side: the model is drawn at 0.7 of
// the side, centred, and the stroke data's unit square is the model's em square.
QRectF writingModelBox(double gridSide);
// A point of the grid (pixels) in the unit square of the model box.
QPointF toModelUnit(const QPointF &gridPoint, double gridSide);

} // namespace mt
