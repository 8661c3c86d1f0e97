/*
 * Turns mouse and touch input on a Qt Quick item into one pen trace on the controller: a down,
 * moves, then an up or a cancel. Both kinds of input share tracing_, which a press sets and a
 * release, cancel or lost grab clears, so moves and ends are passed on only after a down. The
 * controller sits in a guarded pointer and is checked before use, since it may go away during a
 * trace.
 */
#include "presentation/learn/trace_pad.h"

#include "presentation/learn/learn_session_controller.h"
#include "state/character_notifier.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace mt {

TracePad::TracePad(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // Without the kept grabs an ancestor that filters input, such as a Flickable, could take over
    // a drag and cut the stroke short.
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
}

void TracePad::setController(LearnSessionController *controller)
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
    controller_->traceDown(event->position().x(), event->position().y(), double(event->timestamp()));
    event->accept();
}

void TracePad::mouseMoveEvent(QMouseEvent *event)
{
    if (tracing_ && controller_)
        controller_->traceMove(event->position().x(), event->position().y(), double(event->timestamp()));
    event->accept();
}

void TracePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (tracing_ && controller_)
        controller_->traceUp(event->position().x(), event->position().y(), double(event->timestamp()));
    tracing_ = false;
    event->accept();
}

void TracePad::mouseUngrabEvent()
{
    // After a release the flag is already off, so an ungrab that follows cancels nothing.
    if (tracing_ && controller_)
        controller_->traceCancel();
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
        controller_->traceDown(at.x(), at.y(), ms);
        break;
    case QEvent::TouchUpdate:
        // When the first finger lifts while a second stays down, the trace ends here; the second
        // finger's updates and the final TouchEnd then find tracing_ off.
        if (tracing_ && point.state() == QEventPoint::Released) {
            controller_->traceUp(at.x(), at.y(), ms);
            tracing_ = false;
        } else if (tracing_) {
            controller_->traceMove(at.x(), at.y(), ms);
        }
        break;
    case QEvent::TouchEnd:
        if (tracing_)
            controller_->traceUp(at.x(), at.y(), ms);
        tracing_ = false;
        break;
    case QEvent::TouchCancel:
        if (tracing_)
            controller_->traceCancel();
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
        controller_->traceCancel();
    tracing_ = false;
}

} // namespace mt
