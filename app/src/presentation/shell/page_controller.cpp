/*
 * Carries changes of a page's parameters to its loads. A new account or child is stored, announced
 * and, once the page is complete, followed by a fresh load; a new scope is only announced.
 */
#include "presentation/shell/page_controller.h"

#include "app/app_scope.h"

#include <QTimer>

namespace mt {

void PageController::componentComplete()
{
    started_ = true;
    QTimer::singleShot(0, this, [this] { reload(); });
}

void PageController::setUserId(qint64 userId)
{
    if (userId_ == userId)
        return;
    userId_ = userId;
    parametersMoved();
}

void PageController::setChildId(const QVariant &childId)
{
    const std::optional<qint64> id =
        childId.isValid() && !childId.isNull() ? std::optional(childId.toLongLong()) : std::nullopt;
    if (childId_ == id)
        return;
    childId_ = id;
    parametersMoved();
}

void PageController::setScope(AppScope *scope)
{
    scope_ = scope;
    emit parametersChanged();
}

void PageController::parametersMoved()
{
    emit parametersChanged();
    if (!started_)
        return;
    // Outdates the loads under way before anything is cleared, so isCurrent already fails for them
    // even if reload takes no request of its own.
    ++requestSerial_;
    forgetShown();
    reload();
}

AppScope &PageController::appScope() const
{
    return scope_ ? *scope_ : AppScope::instance();
}

} // namespace mt
