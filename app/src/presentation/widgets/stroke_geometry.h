#pragma once

#include "data/strokes/stroke_data_repository.h"

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace mt::strokes {

// A stroke's points in the pixels of a writing box of side `size`.
QPointF scaled(const StrokePoint &point, double size);
// The line the pen follows, in pixels: the stroke's points, where a gentle bend (the slight arch
// of a 横, the sweep of a 撇) is rounded into a curve around the point and a real turn (the corner
// of a 横折, a hook) stays a corner. Dense enough to be drawn as straight
// pieces; it starts on the first point and ends on the last.
QList<QPointF> centreline(const Stroke &stroke, double size);
// The whole pen line of a stroke; empty for a stroke without points.
QPainterPath fullPath(const Stroke &stroke, double size);
// The stroke's length in pixels along its pen line.
double pathLength(const Stroke &stroke, double size);
// The point `length` pixels along the stroke; the last point when the stroke is shorter.
QPointF pointAtLength(const Stroke &stroke, double size, double length);
// The part of the pen line drawn at progress 0..1: from the first point for progress × the
// stroke's length.
QPainterPath partialPath(const Stroke &stroke, double size, double progress);
// A freehand line through the points, smoothed with curves through the middles of its segments.
QPainterPath smoothPolyline(const QList<QPointF> &points);

// The box the character's strokes cover when drawn with a pen of that width, in pixels.
QRectF inkBounds(const CharacterStrokeData &data, double size, double penWidth);
// The character's outline in that font, stretched onto the target box so that a font's glyph lies
// over the strokes: centred, along the box's longer side exactly, across it as near as the two
// scales allow (kept within a third of each other).
QPainterPath fittedGlyph(const QString &character, const QFont &font, const QRectF &target);

// The stroke's width at a fraction of its length (0 to 1), as a factor of the pen's width, after
// its name and its shape: most strokes keep the full width; a hook thins to its tip, a 撇 and a 提
// thin towards their end, a 捺 swells before it thins, a 点 grows from a fine start.
double widthFactor(const Stroke &stroke, double size, double fraction);
// The outline of the part of the stroke drawn at progress 0..1 with a pen of that width, shaped
// by widthFactor, with round ends and round joins; fill it (non-zero winding). Empty at progress 0
// or for a stroke without points.
QPainterPath shapedPath(const Stroke &stroke, double size, double penWidth, double progress);

} // namespace mt::strokes
