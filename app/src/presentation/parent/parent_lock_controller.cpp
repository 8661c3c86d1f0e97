/*
 * Keeps the parent area behind a PIN: it learns whether one is stored, then either checks an entry
 * against it or sets a new one from two equal entries. start() schedules loadParentPin(), and
 * unlockParent() does nothing until that load has finished. unlockParent() settles form and
 * repetition at once; runUnlock() then works on the store and, on success, grants the eye-care
 * override and marks the page unlocked.
 */
#include "presentation/parent/parent_lock_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "data/local/parent_pin.h"

#include <QTimer>

namespace mt {

namespace {

const QString kWrongForm = QStringLiteral("请输入 4–6 位数字密码");
const QString kWrongPin = QStringLiteral("密码错误");
const QString kOverrideGranted = QStringLiteral("家长陪同模式已开启30分钟");
const QString kEntriesDiffer = QStringLiteral("两次输入的密码不一致，请重新设置");

// Runs a task nobody waits for; a failing store leaves the page as it was (still locked).
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

ParentLockController::ParentLockController(QObject *parent) : QObject(parent) {}

void ParentLockController::setStorage(LocalStorageService storage) { storage_ = std::move(storage); }

LocalStorageService ParentLockController::storage()
{
    if (!storage_)
        storage_ = scope_ ? scope_->storage() : LocalStorageService();
    return *storage_;
}

void ParentLockController::start()
{
    if (started_)
        return;
    started_ = true;
    // Runs the load on the next turn of the event loop. With `this` as its context the timer is
    // dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] { auto loading = ignoringFailure(loadParentPin()); });
}

void ParentLockController::setUserId(qint64 userId)
{
    // Fixed once started: hasStoredPin_ is loaded for one user, and a later change would pair it
    // with another.
    if (started_ || userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

AppScope *ParentLockController::scope() const { return scope_; }

void ParentLockController::setScope(AppScope *scope)
{
    if (started_ || scope_ == scope)
        return;
    scope_ = scope;
    emit parametersChanged();
}

void ParentLockController::setPinInput(const QString &text)
{
    const QString cut = text.left(kPinMaxLength);
    if (pinInput_ == cut)
        return;
    pinInput_ = cut;
    emit pinInputChanged();
}

QString ParentLockController::prompt() const
{
    // A stored PIN decides first; without one the text depends on whether the entry is the first
    // or the repeat. The three methods below follow the same order.
    if (hasStoredPin_)
        return QStringLiteral("请输入家长密码");
    return confirming() ? QStringLiteral("请再次输入家长密码") : QStringLiteral("首次进入，请设置家长密码");
}

QString ParentLockController::inputLabel() const
{
    if (hasStoredPin_)
        return QStringLiteral("家长密码");
    return confirming() ? QStringLiteral("再次输入密码") : QStringLiteral("设置4–6位数字密码");
}

QString ParentLockController::inputHint() const
{
    if (hasStoredPin_)
        return QString();
    return confirming() ? QStringLiteral("两次输入相同的密码才会保存") : QStringLiteral("设置一次后，下次使用同一密码进入");
}

QString ParentLockController::actionLabel() const
{
    if (hasStoredPin_)
        return QStringLiteral("进入");
    return confirming() ? QStringLiteral("设置并进入") : QStringLiteral("下一步");
}

void ParentLockController::restartPinSetup()
{
    if (!confirming())
        return;
    firstEntry_.clear();
    setPinInput(QString());
    emit lockChanged();
}

QCoro::Task<void> ParentLockController::loadParentPin()
{
    return runLoad(QPointer<ParentLockController>(this), storage(), userId_);
}

QCoro::Task<void> ParentLockController::runLoad(QPointer<ParentLockController> self, LocalStorageService storage,
                                                qint64 userId)
{
    auto opening = storage.init();
    co_await std::move(opening);
    if (!self)
        co_return;
    self->hasStoredPin_ = storage.getParentPin(userId).has_value();
    self->pinLoaded_ = true;
    emit self->lockChanged();
}

void ParentLockController::unlock() { auto unlocking = ignoringFailure(unlockParent()); }

QCoro::Task<void> ParentLockController::unlockParent()
{
    // hasStoredPin_ is settled by the load; acting earlier could start a set-up although a PIN
    // exists.
    if (unlocking_ || !pinLoaded_)
        return runUnlock(nullptr, storage(), userId_, QString(), false);
    const QString pin = pinInput_.trimmed();
    if (!isValidParentPin(pin)) {
        emit message(kWrongForm);
        return runUnlock(nullptr, storage(), userId_, QString(), false);
    }
    // A new PIN is typed twice: a mistyped one would lock the parent out.
    if (!hasStoredPin_ && !confirming()) {
        // With 1234 kept here, a second 1234 goes on to be saved, while 1243 drops both entries
        // below and set-up begins again. Nothing is saved before the two agree.
        firstEntry_ = pin;
        setPinInput(QString());
        emit lockChanged();
        return runUnlock(nullptr, storage(), userId_, QString(), false);
    }
    if (!hasStoredPin_ && pin != firstEntry_) {
        firstEntry_.clear();
        setPinInput(QString());
        emit lockChanged();
        emit message(kEntriesDiffer);
        return runUnlock(nullptr, storage(), userId_, QString(), false);
    }
    // Set before the coroutine starts, so a second tap during its waits is refused by the test at
    // the top.
    unlocking_ = true;
    emit lockChanged();
    return runUnlock(QPointer<ParentLockController>(this), storage(), userId_, pin, hasStoredPin_);
}

QCoro::Task<void> ParentLockController::runUnlock(QPointer<ParentLockController> self, LocalStorageService storage,
                                                  qint64 userId, QString pin, bool pinStored)
{
    if (!self)
        co_return;
    const ScopeExit done([self] {
        // Also runs when the store throws; without it unlocking_ would stay set and further tries
        // would be refused.
        if (self && self->unlocking_) {
            self->unlocking_ = false;
            emit self->lockChanged();
        }
    });
    auto opening = storage.init();
    co_await std::move(opening);
    if (pinStored) {
        // The entry against the stored hash; a plain PIN of an earlier install is replaced by its
        // safe form on the first match.
        auto verifying = storage.verifyParentPin(userId, pin);
        const bool matches = co_await std::move(verifying);
        if (!matches) {
            if (self) {
                self->setPinInput(QString());
                emit self->message(kWrongPin);
            }
            co_return;
        }
    } else {
        auto saving = storage.saveParentPin(userId, pin);
        co_await std::move(saving);
    }
    // Reached only after a match or a completed save, so a failing save grants nothing. It needs
    // just the user id, and so goes ahead even when the controller is gone.
    auto granting = storage.allowEyeCareOverride(userId);
    co_await std::move(granting);
    if (!self)
        co_return;
    // After a set-up this makes the next entry a check instead of another set-up.
    self->hasStoredPin_ = true;
    self->firstEntry_.clear();
    self->unlocked_ = true;
    emit self->lockChanged();
    emit self->message(kOverrideGranted);
}

} // namespace mt
