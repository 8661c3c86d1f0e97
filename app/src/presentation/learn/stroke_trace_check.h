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

// Where the stroke data's unit square lies in a writing grid of that side: the square inside the
// grid's guide lines, which stop kWritingGridInset short of the grid's rounded edge. The faint model
// character, the guide's hints and the child's ink are all drawn in this box.
constexpr double kWritingGridInset = 10;
QRectF writingModelBox(double gridSide);
// A point of the grid (pixels) in the unit square of the model box.
QPointF toModelUnit(const QPointF &gridPoint, double gridSide);

} // namespace mt
