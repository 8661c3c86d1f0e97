/*
 * Moves a one-shot event to its set state and hands its waiting coroutines to the application's
 * event queue.
 */
#include "core/async/async_event.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace mt {

void AsyncEvent::set()
{
    if (set_)
        return;
    set_ = true;
    // The list is emptied here, so no handle is queued twice.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

std::shared_ptr<AsyncEvent> AsyncEvent::completed()
{
    auto e = std::make_shared<AsyncEvent>();
    e->set();
    return e;
}

} // namespace mt
