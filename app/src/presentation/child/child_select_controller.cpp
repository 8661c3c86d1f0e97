/*
 * Forwards the child page's actions to the authentication holder and relays the holder's signals,
 * keeping only the typed name and the creating flag itself. The children, the error and the
 * heading are read from the holder at each call, so there is no copy to keep in step. Without a
 * holder the lists and texts fall back to empty values and the actions do nothing.
 */
#include "presentation/child/child_select_controller.h"

#include "core/async/scope_exit.h"
#include "presentation/widgets/child_profile.h"
#include "state/auth_notifier.h"

#include <cmath>

namespace mt {

ChildSelectController::ChildSelectController(QObject *parent) : QObject(parent) {}

void ChildSelectController::setAuth(AuthNotifier *auth)
{
    if (auth_ == auth)
        return;
    // Without this the former holder's changes would still raise this page's signals.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_) {
        connect(auth_, &AuthNotifier::childrenChanged, this, &ChildSelectController::childrenChanged);
        connect(auth_, &AuthNotifier::childErrorChanged, this, &ChildSelectController::childErrorChanged);
    }
    // The children, the heading and the error all depend on the holder, and its own signals report
    // only later changes, so a swap announces them here.
    emit authChanged();
    emit childrenChanged();
    emit childErrorChanged();
}

QVariantList ChildSelectController::children() const
{
    return auth_ ? auth_->childrenValue() : QVariantList();
}

QString ChildSelectController::childError() const
{
    return auth_ && auth_->state().childError ? *auth_->state().childError : QString();
}

QString ChildSelectController::heading() const
{
    const bool none = !auth_ || auth_->state().children.isEmpty();
    return none ? QStringLiteral("先创建孩子档案") : QStringLiteral("添加另一个孩子");
}

void ChildSelectController::setName(const QString &name)
{
    if (name_ == name)
        return;
    name_ = name;
    emit nameChanged();
}

QString ChildSelectController::createLabel() const
{
    return creating_ ? QStringLiteral("创建中…") : QStringLiteral("创建并进入");
}

QString ChildSelectController::displayName(const QVariantMap &child)
{
    return ChildProfile::displayName(child);
}

QString ChildSelectController::ageLine(const QVariantMap &child)
{
    return ChildProfile::ageLine(child);
}

void ChildSelectController::reload()
{
    if (!auth_)
        return;
    auto loading = auth_->loadChildren();
}

void ChildSelectController::select(const QVariant &childId)
{
    if (!auth_)
        return;
    bool ok = false;
    // Accepts whatever converts to a number. Infinity and NaN are refused because casting them to
    // an integer is undefined; 7.9 selects child 7.
    const double id = childId.toDouble(&ok);
    if (!ok || !std::isfinite(id))
        return;
    auto selecting = auth_->selectChild(static_cast<qint64>(id));
}

void ChildSelectController::signOut()
{
    if (auth_) {
        auto leaving = auth_->signOut();
    }
}

void ChildSelectController::create()
{
    if (creating_ || !auth_)
        return;
    // Set before the coroutine starts, because it runs at once up to its first real wait. If it
    // finished immediately, setting the flag afterwards would leave it stuck on true.
    setCreating(true);
    auto running = runCreate(QPointer<ChildSelectController>(this), auth_, name_);
}

QCoro::Task<void> ChildSelectController::runCreate(QPointer<ChildSelectController> self, QPointer<AuthNotifier> auth,
                                                   QString name)
{
    // The button comes back whatever the creation throws (an answer whose "id" is not a number).
    const ScopeExit done([self] {
        if (self)
            self->setCreating(false);
    });
    // With the holder gone nothing is created, and leaving the coroutine still clears the creating
    // flag.
    if (auth) {
        auto created = auth->createChild(name);
        co_await std::move(created);
    }
}

void ChildSelectController::setCreating(bool creating)
{
    if (creating_ == creating)
        return;
    creating_ = creating;
    emit creatingChanged();
}

} // namespace mt
