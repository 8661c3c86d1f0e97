/*
 * Turns stroke points given in a unit square into lines, outlines and boxes in pixels.
 * centreline() is the base: it rounds gentle bends into short segments, and the length, point,
 * partial path, bounds and outline functions walk its result, so they agree on where a stroke
 * runs. shapedPath() lays a row of quadrilaterals and discs along that line, with widths from
 * widthFactor(). fittedGlyph() works apart from the strokes and stretches a font's glyph onto a
 * given box. Nothing is kept between calls, so the line is computed anew each time.
 */
#include "presentation/widgets/stroke_geometry.h"

#include <QLineF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace mt::strokes {

QPointF scaled(const StrokePoint &point, double size)
{
    return {point.x * size, point.y * size};
}

namespace {

// A bend of less than this (degrees) is rounded; more is a corner.
constexpr double kGentleTurn = 50;
constexpr int kCurvePieces = 16;

// The change of direction at b, from 0 to 180 degrees. The remainder handles the wrap at 360:
// directions of 350 and 10 differ by -340, which becomes 20.
double turnAt(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return std::abs(std::remainder(QLineF(b, c).angle() - QLineF(a, b).angle(), 360.0));
}

double polylineLength(const QList<QPointF> &points)
{
    double length = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        length += QLineF(points[i - 1], points[i]).length();
    return length;
}

} // namespace

QList<QPointF> centreline(const Stroke &stroke, double size)
{
    QList<QPointF> line;
    const qsizetype n = stroke.points.size();
    // Room for the largest result: a rounded bend replaces one point with 17, so three points give
    // at most 3 + 16 = 19.
    line.reserve(n + (n > 2 ? (n - 2) * kCurvePieces : 0));
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = scaled(stroke.points[i], size);
        // The ends are kept exactly, which also guarantees that the points before and after exist
        // below.
        if (i == 0 || i == n - 1) {
            line.append(p);
            continue;
        }
        const QPointF before = scaled(stroke.points[i - 1], size);
        const QPointF after = scaled(stroke.points[i + 1], size);
        // A hook's turn is a corner however slight.
        const bool hook = i == n - 2 && stroke.name.endsWith(QStringLiteral("钩"));
        // Coinciding neighbours have no direction and would lead to a division by zero in the
        // curve below, so they are tested before the angle.
        if (hook || before == p || p == after || turnAt(before, p, after) >= kGentleTurn) {
            line.append(p);
            continue;
        }
        // A quadratic curve pulled towards the point, from as far before it as after it (half the
        // shorter segment), so that the turn is spread evenly along the curve.
        const double reach = std::min(QLineF(before, p).length(), QLineF(p, after).length()) / 2;
        // With segments of 40 and 100 the reach is 20, so the curve starts 20 before the point and
        // ends 20 after it. As it takes at most half of a segment, the curves of two neighbouring
        // bends cannot overlap.
        const QPointF from = p + (before - p) * (reach / QLineF(before, p).length());
        const QPointF to = p + (after - p) * (reach / QLineF(p, after).length());
        for (int k = 0; k <= kCurvePieces; ++k) {
            const double t = double(k) / kCurvePieces;
            // The curve does not touch the point itself: halfway it is half the point and a
            // quarter of each end.
            line.append(from * (1 - t) * (1 - t) + p * 2 * t * (1 - t) + to * t * t);
        }
    }
    return line;
}

QPainterPath fullPath(const Stroke &stroke, double size)
{
    QPainterPath path;
    const QList<QPointF> line = centreline(stroke, size);
    if (line.isEmpty())
        return path;
    path.moveTo(line.first());
    for (qsizetype i = 1; i < line.size(); ++i)
        path.lineTo(line[i]);
    return path;
}

double pathLength(const Stroke &stroke, double size) { return polylineLength(centreline(stroke, size)); }

// Walks the line until the segment that contains the length. A length past the end gives the last
// point, and a stroke without points gives (0, 0).
QPointF pointAtLength(const Stroke &stroke, double size, double length)
{
    const QList<QPointF> line = centreline(stroke, size);
    if (line.isEmpty())
        return {};
    double walked = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF b = line[i];
        const double segment = QLineF(a, b).length();
        // With segments of 30 and 50, a length of 45 falls in the second, 15 / 50 = 0.3 of the way
        // along. A segment without length returns its start instead of dividing by zero.
        if (length <= walked + segment)
            return segment > 0 ? a + (b - a) * ((length - walked) / segment) : a;
        walked += segment;
    }
    return line.last();
}

QPainterPath partialPath(const Stroke &stroke, double size, double progress)
{
    QPainterPath path;
    const QList<QPointF> line = centreline(stroke, size);
    if (line.isEmpty())
        return path;
    const double drawn = polylineLength(line) * std::clamp(progress, 0.0, 1.0);
    path.moveTo(line.first());
    double walked = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF b = line[i];
        const double segment = QLineF(a, b).length();
        // walked never exceeds drawn here, so a segment that passes the test has a positive length
        // and the division is sound.
        if (walked + segment > drawn) {
            path.lineTo(a + (b - a) * ((drawn - walked) / segment));
            break;
        }
        path.lineTo(b);
        walked += segment;
    }
    return path;
}

QPainterPath smoothPolyline(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    if (points.size() < 3) {
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        return path;
    }
    // The curves run from midpoint to midpoint with the given points as controls, so neighbouring
    // curves share a tangent where they meet. The path passes through the first and last points,
    // while those between only pull it.
    path.lineTo((points[0] + points[1]) / 2);
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

QRectF inkBounds(const CharacterStrokeData &data, double size, double penWidth)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    // The first point sets all four sides; starting from the zeros would stretch the box to the
    // origin.
    bool any = false;
    for (const Stroke &stroke : data.strokes) {
        for (const QPointF &p : centreline(stroke, size)) {
            left = any ? std::min(left, p.x()) : p.x();
            right = any ? std::max(right, p.x()) : p.x();
            top = any ? std::min(top, p.y()) : p.y();
            bottom = any ? std::max(bottom, p.y()) : p.y();
            any = true;
        }
    }
    if (!any)
        return {};
    // The line is the middle of the pen, so half its width is added around it. The nominal width
    // is used, without the changes of widthFactor().
    const double half = penWidth / 2;
    return QRectF(QPointF(left - half, top - half), QPointF(right + half, bottom + half));
}

QPainterPath fittedGlyph(const QString &character, const QFont &font, const QRectF &target)
{
    QPainterPath glyph;
    QFont sized = font;
    // A fixed size makes the outline independent of the size in the given font; the scaling below
    // decides the final one.
    sized.setPixelSize(200);
    glyph.addText(0, 0, sized, character);
    const QRectF g = glyph.boundingRect();
    // A blank character has an empty outline, which could not be scaled to the box.
    if (g.width() <= 0 || g.height() <= 0 || target.width() <= 0 || target.height() <= 0)
        return {};
    double sx = target.width() / g.width();
    double sy = target.height() / g.height();
    // A glyph much flatter or narrower than the strokes' box keeps its own proportions closer: it
    // spans the box along the box's longer side and stays centred across it (the bold 一 is
    // thicker than a pen line).
    constexpr double kMaxStretch = 1.35;
    // For a 160 by 10 box and a 160 by 20 glyph, sx is 1 and sy would be 0.5; it is raised to 1 /
    // 1.35 = 0.74, so the glyph becomes about 15 high and reaches slightly beyond the box.
    if (target.width() >= target.height())
        sy = std::clamp(sy, sx / kMaxStretch, sx * kMaxStretch);
    else
        sx = std::clamp(sx, sy / kMaxStretch, sy * kMaxStretch);
    // The steps apply to the glyph in reverse order: its centre moves to the origin, it is scaled
    // there, then it moves to the centre of the box.
    QTransform fit;
    fit.translate(target.center().x(), target.center().y());
    fit.scale(sx, sy);
    fit.translate(-g.center().x(), -g.center().y());
    return fit.map(glyph);
}

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); }

// Where a hook begins, as a fraction of the stroke's length: at the last turn when the last segment
// is short and turns sharply away from the one before, otherwise in the last 15 %.
double hookStart(const Stroke &stroke, double size)
{
    const qsizetype n = stroke.points.size();
    const double total = pathLength(stroke, size);
    if (n >= 3 && total > 0) {
        const QLineF last(scaled(stroke.points[n - 2], size), scaled(stroke.points[n - 1], size));
        const QLineF before(scaled(stroke.points[n - 3], size), scaled(stroke.points[n - 2], size));
        const double turn = std::abs(std::remainder(last.angle() - before.angle(), 360.0));
        // A last segment of 20 in a stroke of 100 makes the hook start at 0.8.
        if (turn > 35 && last.length() < 0.4 * total)
            return 1 - last.length() / total;
    }
    return 0.85;
}

// The shoelace sum, whose sign tells the winding direction. The modulo joins the last corner to
// the first, so the polygon need not repeat its first point.
double signedArea(const QPolygonF &polygon)
{
    double area = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF &a = polygon[i];
        const QPointF &b = polygon[(i + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area / 2;
}

// Every piece of the outline is wound the same way (positive area), so that overlapping pieces add
// up under the non-zero rule instead of cancelling each other.
void addPiece(QPainterPath &path, QPolygonF polygon)
{
    if (signedArea(polygon) < 0)
        std::reverse(polygon.begin(), polygon.end());
    path.addPolygon(polygon);
    path.closeSubpath();
}

void addDisc(QPainterPath &path, QPointF centre, double radius)
{
    QPolygonF disc;
    constexpr int corners = 20;
    for (int k = 0; k < corners; ++k) {
        const double angle = 2 * M_PI * k / corners;
        disc << centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
    }
    addPiece(path, disc);
}

} // namespace

// The share of the nominal pen width at a fraction of the stroke's length, chosen by the stroke's
// name. Compound strokes are matched by their ending, while 捺 and 点 must be the whole name; other
// names keep an even width.
double widthFactor(const Stroke &stroke, double size, double fraction)
{
    const QString &name = stroke.name;
    const double t = std::clamp(fraction, 0.0, 1.0);
    if (name.endsWith(QStringLiteral("钩"))) {
        const double from = hookStart(stroke, size);
        // The lower limit on the divisor keeps a hook that starts at the very end from dividing by
        // zero.
        return t <= from ? 1.0 : lerp(1.0, 0.3, (t - from) / std::max(1e-6, 1 - from));
    }
    if (name.endsWith(QStringLiteral("撇")))
        return t <= 0.55 ? 1.0 : lerp(1.0, 0.3, (t - 0.55) / 0.45);
    if (name.endsWith(QStringLiteral("提")))
        return t <= 0.3 ? 1.0 : lerp(1.0, 0.3, (t - 0.3) / 0.7);
    // The two parts meet at 1.25, so the width does not jump at 0.8. At 0.9 the second part is
    // half done and gives 0.875.
    if (name == QStringLiteral("捺"))
        return t <= 0.8 ? lerp(0.6, 1.25, t / 0.8) : lerp(1.25, 0.5, (t - 0.8) / 0.2);
    if (name == QStringLiteral("点"))
        return lerp(0.55, 1.15, t);
    return 1.0;
}

QPainterPath shapedPath(const Stroke &stroke, double size, double penWidth, double progress)
{
    QPainterPath path;
    // The overlapping pieces need the non-zero rule; the default odd-even rule would leave holes
    // where two of them cross.
    path.setFillRule(Qt::WindingFill);
    if (stroke.points.isEmpty() || progress <= 0)
        return path;
    const QList<QPointF> line = centreline(stroke, size);
    const double total = polylineLength(line);
    const auto radiusAt = [&](double walked) {
        // The fraction is of the whole stroke, not of the drawn part, so the width at a place
        // stays the same while progress grows.
        return 0.5 * penWidth * widthFactor(stroke, size, total > 0 ? walked / total : 0);
    };
    const QPointF first = line.first();
    const double r0 = radiusAt(0);
    // Added before the length is tested, so a stroke whose points coincide still leaves a dot.
    addDisc(path, first, r0);
    if (total <= 0)
        return path;
    const double drawn = total * std::clamp(progress, 0.0, 1.0);
    // Pieces of at most 3 pixels, so that the width changes smoothly along a taper.
    const double piece = 3.0;
    double walked = 0;
    for (qsizetype i = 1; i < line.size() && walked < drawn; ++i) {
        const QPointF a = line[i - 1];
        const QPointF b = line[i];
        const double segment = QLineF(a, b).length();
        // Repeated points have no direction to build the sides from.
        if (segment <= 0)
            continue;
        const QPointF along = (b - a) / segment;
        const QPointF normal(-along.y(), along.x());
        const double end = std::min(segment, drawn - walked);
        // With 7 pixels left to draw in a segment of 20, end is 7 and three pieces of about 2.3
        // pixels are made.
        const int pieces = std::max(1, int(std::ceil(end / piece)));
        QPointF p0 = a;
        double rA = radiusAt(walked);
        for (int k = 1; k <= pieces; ++k) {
            const double s = end * k / pieces;
            const QPointF p1 = a + along * s;
            const double rB = radiusAt(walked + s);
            // A quadrilateral with the start radius on one side and the end radius on the other,
            // so neighbouring pieces share an edge and a taper has no steps.
            addPiece(path, QPolygonF{p0 - normal * rA, p1 - normal * rB, p1 + normal * rB, p0 + normal * rA});
            p0 = p1;
            rA = rB;
        }
        // A round join (or the round end where the drawn part stops).
        addDisc(path, p0, rA);
        walked += end;
    }
    return path;
}

} // namespace mt::strokes
