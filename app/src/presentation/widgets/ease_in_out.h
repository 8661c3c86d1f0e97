#pragma once

#include <QEasingCurve>
#include <QPointF>

namespace mt {

// The ease-in-out curve of the learning views' animations: a cubic Bézier with the control points
// (0.42, 0) and (0.58, 1).
inline QEasingCurve easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace mt
