/*
 * Turns mouse and touch input into down, move, up and cancel calls on a controller held by a
 * guarded pointer. Both input paths share tracing_, which is set when a stroke begins and cleared
 * when it ends, so moves or releases without an accepted start reach nothing.
 */
#include "presentation/learn/trace_pad.h"

#include "presentation/learn/trace_controller.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace mt {

TracePad::TracePad(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // Keeping both grabs stops a parent that handles drags, such as a Flickable, from taking over
    // halfway through a stroke.
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
}

void TracePad::setController(TraceController *controller)
{
    if (controller_ == controller)
        return;
    controller_ = controller;
    emit controllerChanged();
}

void TracePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !controller_) {
        event->ignore();
        return;
    }
    tracing_ = true;
    controller_->setGridSide(width());
    controller_->down(event->position().x(), event->position().y(), double(event->timestamp()));
    event->accept();
}

void TracePad::mouseMoveEvent(QMouseEvent *event)
{
    if (tracing_ && controller_)
        controller_->move(event->position().x(), event->position().y(), double(event->timestamp()));
    event->accept();
}

void TracePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (tracing_ && controller_)
        controller_->up(event->position().x(), event->position().y(), double(event->timestamp()));
    tracing_ = false;
    event->accept();
}

void TracePad::mouseUngrabEvent()
{
    // Release clears tracing_ first, so an ungrab that follows a finished stroke does not cancel
    // it.
    if (tracing_ && controller_)
        controller_->cancel();
    tracing_ = false;
}

void TracePad::touchEvent(QTouchEvent *event)
{
    if (!controller_ || event->points().isEmpty()) {
        event->ignore();
        return;
    }
    // The first finger traces; others are not part of the trace.
    const QEventPoint &point = event->points().constFirst();
    const QPointF at = point.position();
    const double ms = double(event->timestamp());
    switch (event->type()) {
    case QEvent::TouchBegin:
        tracing_ = true;
        controller_->setGridSide(width());
        controller_->down(at.x(), at.y(), ms);
        break;
    case QEvent::TouchUpdate:
        // With several fingers down, lifting the first arrives as an update, because TouchEnd
        // waits for the last finger. The stroke ends here, and the fingers still down trace
        // nothing until a new TouchBegin.
        if (tracing_ && point.state() == QEventPoint::Released) {
            controller_->up(at.x(), at.y(), ms);
            tracing_ = false;
        } else if (tracing_) {
            controller_->move(at.x(), at.y(), ms);
        }
        break;
    case QEvent::TouchEnd:
        if (tracing_)
            controller_->up(at.x(), at.y(), ms);
        tracing_ = false;
        break;
    case QEvent::TouchCancel:
        if (tracing_)
            controller_->cancel();
        tracing_ = false;
        break;
    default:
        break;
    }
    event->accept();
}

void TracePad::touchUngrabEvent()
{
    if (tracing_ && controller_)
        controller_->cancel();
    tracing_ = false;
}

} // namespace mt
