#include "presentation/widgets/stroke_geometry.h"

#include <QLineF>
#include <algorithm>

namespace mt::strokes {

QPointF scaled(const StrokePoint &point, double size)
{
    return {point.x * size, point.y * size};
}

QPainterPath fullPath(const Stroke &stroke, double size)
{
    QPainterPath path;
    if (stroke.points.isEmpty())
        return path;
    path.moveTo(scaled(stroke.points.first(), size));
    for (qsizetype i = 1; i < stroke.points.size(); ++i)
        path.lineTo(scaled(stroke.points[i], size));
    return path;
}

double pathLength(const Stroke &stroke, double size)
{
    double length = 0;
    for (qsizetype i = 1; i < stroke.points.size(); ++i)
        length += QLineF(scaled(stroke.points[i - 1], size), scaled(stroke.points[i], size)).length();
    return length;
}

QPointF pointAtLength(const Stroke &stroke, double size, double length)
{
    if (stroke.points.isEmpty())
        return {};
    double walked = 0;
    for (qsizetype i = 1; i < stroke.points.size(); ++i) {
        const QPointF a = scaled(stroke.points[i - 1], size);
        const QPointF b = scaled(stroke.points[i], size);
        const double segment = QLineF(a, b).length();
        if (length <= walked + segment)
            return segment > 0 ? a + (b - a) * ((length - walked) / segment) : a;
        walked += segment;
    }
    return scaled(stroke.points.last(), size);
}

QPainterPath partialPath(const Stroke &stroke, double size, double progress)
{
    QPainterPath path;
    if (stroke.points.isEmpty())
        return path;
    const double drawn = pathLength(stroke, size) * std::clamp(progress, 0.0, 1.0);
    path.moveTo(scaled(stroke.points.first(), size));
    double walked = 0;
    for (qsizetype i = 1; i < stroke.points.size(); ++i) {
        const QPointF a = scaled(stroke.points[i - 1], size);
        const QPointF b = scaled(stroke.points[i], size);
        const double segment = QLineF(a, b).length();
        if (walked + segment > drawn) {
            path.lineTo(a + (b - a) * ((drawn - walked) / segment));
            break;
        }
        path.lineTo(b);
        walked += segment;
    }
    return path;
}

} // namespace mt::strokes
