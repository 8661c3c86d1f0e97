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

} // namespace mt::strokes
