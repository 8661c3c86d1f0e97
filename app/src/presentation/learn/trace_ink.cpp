/*
 * Paints a TraceController's ink by scaling its unit points into the model box of this item. Each
 * inkChanged from the controller, and each property that really changes, schedules a repaint, and
 * paint then reads the strokes afresh instead of holding a copy. The box is derived from this
 * item's width, so ink lands under the pen only while that width equals the controller's gridSide.
 */
#include "presentation/learn/trace_ink.h"

#include "presentation/learn/stroke_trace_check.h"
#include "presentation/learn/trace_controller.h"
#include "presentation/widgets/stroke_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mt {

TraceInk::TraceInk(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TraceInk::setController(TraceController *controller)
{
    if (controller == controller_)
        return;
    // Without this, the previous controller would go on triggering repaints here.
    if (controller_)
        disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_)
        connect(controller_, &TraceController::inkChanged, this, [this] { update(); });
    emit controllerChanged();
    update();
}

void TraceInk::setPart(Part part)
{
    if (part == part_)
        return;
    part_ = part;
    emit partChanged();
    update();
}

void TraceInk::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void TraceInk::setRadius(double radius)
{
    if (radius == radius_)
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void TraceInk::setBorder(double border)
{
    if (border == border_)
        return;
    border_ = border;
    emit borderChanged();
    update();
}

void TraceInk::paint(QPainter *painter)
{
    if (!controller_)
        return;
    const QRectF box = writingModelBox(width());
    if (box.width() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath grid;
    // The clip is inset by the border and its corner radius shrinks by as much, keeping both
    // curves concentric: radius 24 with border 2 gives 22. The floor at 0 covers a border wider
    // than the radius.
    grid.addRoundedRect(QRectF(0, 0, width(), height()).adjusted(border_, border_, -border_, -border_),
                        std::max(0.0, radius_ - border_), std::max(0.0, radius_ - border_));
    painter->setClipPath(grid);
    // The pen scales with the box: a 260 wide grid has a 240 box, so the line is 13.2 wide, and
    // unit point (0.5, 0.5) lands at x 130.
    QPen pen(color_, kWidthShare * box.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const auto draw = [&](const TracedStroke &unit) {
        if (unit.isEmpty())
            return;
        QList<QPointF> points;
        points.reserve(unit.size());
        for (const QPointF &p : unit)
            points.append(box.topLeft() + QPointF(p.x() * box.width(), p.y() * box.height()));
        if (points.size() == 1) {
            // A dab: a round dot as wide as the pen.
            painter->drawPoint(points.first());
            return;
        }
        painter->drawPath(strokes::smoothPolyline(points));
    };
    if (part_ == Rejected) {
        draw(controller_->rejectedInk());
        return;
    }
    for (const TracedStroke &stroke : controller_->keptInk())
        draw(stroke);
    // The open stroke is drawn last, on top of the kept ones; it is empty between strokes, and
    // draw then skips it.
    draw(controller_->runningInk());
}

} // namespace mt
