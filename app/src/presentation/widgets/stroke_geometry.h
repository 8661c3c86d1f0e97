#pragma once

#include "data/strokes/stroke_data_repository.h"

#include <QPainterPath>
#include <QPointF>

namespace mt::strokes {

// A stroke's points in the pixels of a writing box of side `size`.
QPointF scaled(const StrokePoint &point, double size);
// The whole polyline of a stroke; empty for a stroke without points.
QPainterPath fullPath(const Stroke &stroke, double size);
// The stroke's length in pixels: the sum of its segments.
double pathLength(const Stroke &stroke, double size);
// The point `length` pixels along the stroke; the last point when the stroke is shorter.
QPointF pointAtLength(const Stroke &stroke, double size, double length);
// The part of the stroke a pen has drawn at progress 0..1: from the first point along the segments
// for progress × the stroke's length.
QPainterPath partialPath(const Stroke &stroke, double size, double progress);

// The stroke's width at a fraction of its length (0 to 1), as a factor of the pen's width, after
// its name and its shape: most strokes keep the full width; a hook thins to its tip, a 撇 and a 提
// thin towards their end, a 捺 swells before it thins, a 点 grows from a fine start.
double widthFactor(const Stroke &stroke, double size, double fraction);
// The outline of the part of the stroke drawn at progress 0..1 with a pen of that width, shaped
// by widthFactor, with round ends and round joins; fill it (non-zero winding). Empty at progress 0
// or for a stroke without points.
QPainterPath shapedPath(const Stroke &stroke, double size, double penWidth, double progress);

} // namespace mt::strokes
