/*
 * Carries out the family changes of the parent centre through the auth holder, one at a time. Each
 * task method claims the busy mark with begin(), after checking any input, and hands guarded
 * pointers and copied values to a static coroutine. A refused call enters the same coroutine with
 * null pointers, which completes at once without a change. The coroutine awaits the holder and
 * releases the mark through a scope guard. The invokable methods start these tasks without waiting
 * for them.
 */
#include "presentation/parent/family_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "data/local/parent_pin.h"
#include "state/auth_notifier.h"

namespace mt {

namespace {

// Runs a change nobody waits for; a failing store or holder leaves the family as it was.
QCoro::Task<void> ignoringFailure(QCoro::Task<bool> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// Ids arrive as variants: "12" gives 12, while "abc", 0 and -3 give none.
std::optional<qint64> idOf(const QVariant &value)
{
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

} // namespace

FamilyController::FamilyController(QObject *parent) : QObject(parent) {}

void FamilyController::setStorage(LocalStorageService storage) { storage_ = std::move(storage); }

LocalStorageService FamilyController::storage()
{
    // The store is chosen at the first call and kept, so a scope set after that is no longer
    // consulted.
    if (!storage_)
        storage_ = scope_ ? scope_->storage() : LocalStorageService();
    return *storage_;
}

void FamilyController::setUserId(qint64 userId)
{
    if (userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

AppScope *FamilyController::scope() const { return scope_; }

void FamilyController::setScope(AppScope *scope)
{
    if (scope_ == scope)
        return;
    scope_ = scope;
    emit parametersChanged();
}

AuthNotifier *FamilyController::auth() const { return scope_ ? scope_->auth() : nullptr; }

bool FamilyController::begin()
{
    // Also refuses without an auth holder, so a caller that got true can use auth() right away.
    if (busy_ || !auth())
        return false;
    busy_ = true;
    emit busyChanged();
    return true;
}

void FamilyController::end()
{
    if (!busy_)
        return;
    busy_ = false;
    emit busyChanged();
}

QString FamilyController::failureText(const QString &fallback) const
{
    const AuthNotifier *a = auth();
    return a && a->state().childError ? *a->state().childError : fallback;
}

void FamilyController::addChild(const QString &name) { auto adding = ignoringFailure(add(name)); }

void FamilyController::renameChild(const QVariant &childId, const QString &name)
{
    if (const auto id = idOf(childId)) {
        auto renaming = ignoringFailure(rename(*id, name));
    }
}

void FamilyController::removeChild(const QVariant &childId, const QString &pin)
{
    if (const auto id = idOf(childId)) {
        auto removing = ignoringFailure(remove(*id, pin));
    }
}

// Needs no ignoringFailure: runSignOut catches what signing out throws.
void FamilyController::signOut() { auto leaving = signOutNow(); }

QCoro::Task<bool> FamilyController::add(QString name)
{
    if (name.trimmed().isEmpty()) {
        emit message(QStringLiteral("请输入孩子昵称"));
        return runAdd(nullptr, nullptr, QString());
    }
    if (!begin())
        return runAdd(nullptr, nullptr, QString());
    // Trimming serves the blank check above; what goes on is the name as typed, cut to
    // kNameMaxLength.
    return runAdd(QPointer<FamilyController>(this), QPointer<AuthNotifier>(auth()), name.left(kNameMaxLength));
}

QCoro::Task<bool> FamilyController::runAdd(QPointer<FamilyController> self, QPointer<AuthNotifier> auth, QString name)
{
    if (!self || !auth)
        co_return false;
    // Releases the busy mark on each way out, a throwing createChild included; otherwise begin()
    // would refuse every later change. A refused call has already left above, so it cannot end a
    // change that is still running.
    const ScopeExit done([self] {
        if (self)
            self->end();
    });
    auto creating = auth->createChild(name);
    const bool created = co_await std::move(creating);
    // The controller may have been destroyed during the wait. The holder's answer still stands, so
    // it is returned, just without signals.
    if (!self)
        co_return created;
    if (created) {
        emit self->message(QStringLiteral("已添加%1").arg(name.trimmed()));
        emit self->changed();
    } else {
        emit self->message(self->failureText(QStringLiteral("创建孩子失败")));
    }
    co_return created;
}

QCoro::Task<bool> FamilyController::rename(qint64 childId, QString name)
{
    if (name.trimmed().isEmpty()) {
        emit message(QStringLiteral("请输入孩子昵称"));
        return runRename(nullptr, nullptr, 0, QString());
    }
    if (!begin())
        return runRename(nullptr, nullptr, 0, QString());
    return runRename(QPointer<FamilyController>(this), QPointer<AuthNotifier>(auth()), childId,
                     name.left(kNameMaxLength));
}

QCoro::Task<bool> FamilyController::runRename(QPointer<FamilyController> self, QPointer<AuthNotifier> auth,
                                              qint64 childId, QString name)
{
    if (!self || !auth)
        co_return false;
    const ScopeExit done([self] {
        if (self)
            self->end();
    });
    auto renaming = auth->renameChild(childId, name);
    const bool renamed = co_await std::move(renaming);
    if (!self)
        co_return renamed;
    if (renamed) {
        emit self->message(QStringLiteral("名字已改为%1").arg(name.trimmed()));
        // Emitted on success alone, so a dialog that closes on it stays open after a refusal.
        emit self->changed();
    } else {
        emit self->message(self->failureText(QStringLiteral("修改名字失败")));
    }
    co_return renamed;
}

QCoro::Task<bool> FamilyController::remove(qint64 childId, QString pin)
{
    const QString entry = pin.trimmed();
    if (!isValidParentPin(entry)) {
        emit message(QStringLiteral("请输入 4–6 位数字密码"));
        return runRemove(nullptr, nullptr, storage(), 0, 0, QString());
    }
    if (!begin())
        return runRemove(nullptr, nullptr, storage(), 0, 0, QString());
    // The account id is copied now, so the PIN is checked against the account set when the removal
    // was asked for, even if userId changes during the waits.
    return runRemove(QPointer<FamilyController>(this), QPointer<AuthNotifier>(auth()), storage(), userId_, childId,
                     entry);
}

QCoro::Task<bool> FamilyController::runRemove(QPointer<FamilyController> self, QPointer<AuthNotifier> auth,
                                              LocalStorageService storage, qint64 userId, qint64 childId, QString pin)
{
    if (!self || !auth)
        co_return false;
    const ScopeExit done([self] {
        if (self)
            self->end();
    });
    // The store is opened before the PIN is checked against it. If either step throws, removeChild
    // is not reached.
    auto opening = storage.init();
    co_await std::move(opening);
    auto verifying = storage.verifyParentPin(userId, pin);
    const bool matches = co_await std::move(verifying);
    // Nothing has been removed yet, so losing either object here means false; after removeChild
    // below, the real result is returned even without the controller.
    if (!self || !auth)
        co_return false;
    if (!matches) {
        emit self->message(QStringLiteral("密码错误"));
        co_return false;
    }
    auto removing = auth->removeChild(childId);
    const bool removed = co_await std::move(removing);
    if (!self)
        co_return removed;
    if (removed) {
        emit self->message(QStringLiteral("孩子档案已删除"));
        emit self->changed();
    } else {
        emit self->message(self->failureText(QStringLiteral("删除孩子失败")));
    }
    co_return removed;
}

QCoro::Task<void> FamilyController::signOutNow()
{
    if (!begin())
        return runSignOut(nullptr, nullptr);
    return runSignOut(QPointer<FamilyController>(this), QPointer<AuthNotifier>(auth()));
}

QCoro::Task<void> FamilyController::runSignOut(QPointer<FamilyController> self, QPointer<AuthNotifier> auth)
{
    if (!self || !auth)
        co_return;
    const ScopeExit done([self] {
        if (self)
            self->end();
    });
    // The failure ends here, so an awaiting caller sees normal completion. Unlike the other
    // changes, this one emits neither message() nor changed().
    try {
        auto leaving = auth->signOut();
        co_await std::move(leaving);
    } catch (...) {
        // The device is signed out whatever the server answered.
    }
}

} // namespace mt
