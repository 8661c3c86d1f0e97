/*
 * Holds the eye care settings a parent edits, and moves them between the page and local storage.
 * The user id and scope are set first; start() then freezes them and queues one load, which fills
 * the fields and announces them together. Edits change only the fields until save() writes them
 * all as one JSON object. Loading and saving run as static coroutines that hold a QPointer, so
 * they can outlive the controller and must check it after each wait before touching it.
 */
#include "presentation/parent/eye_care_settings_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/eyecare/eye_care_policy.h"

#include <QTimer>
#include <cmath>

namespace mt {

namespace {

// Takes the task by value so that this coroutine's frame owns it while waiting. Callers drop the
// returned task, so an exception has to end here; whoever awaits the load or save directly still
// receives it.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The leading or trailing part of "HH:MM" as a number; the fallback when it is not one.
int timePart(const QString &text, bool hour, int fallback)
{
    // split returns at least one part, so first() and last() always exist. "20:30" gives 20 and
    // 30; a part that isn't a number gives the fallback.
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    const int value = (hour ? parts.first() : parts.last()).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

int wholeMinutes(double value)
{
    // Rounds halves away from zero, so 29.5 becomes 30. NaN and infinity become 0, as they have no
    // integer value to convert to.
    return std::isfinite(value) ? int(std::lround(value)) : 0;
}

} // namespace

EyeCareSettingsController::EyeCareSettingsController(QObject *parent) : QObject(parent) {}

void EyeCareSettingsController::setStorage(LocalStorageService storage) { storage_ = std::move(storage); }

LocalStorageService EyeCareSettingsController::storage()
{
    // Resolved on first use and then kept: a storage set earlier wins, then the scope's, then a
    // default one.
    if (!storage_)
        storage_ = scope_ ? scope_->storage() : LocalStorageService();
    return *storage_;
}

void EyeCareSettingsController::start()
{
    if (started_)
        return;
    started_ = true;
    // Waits for the event loop, so the load begins after start() has returned. With this as
    // context, the timer doesn't fire once the controller is destroyed.
    QTimer::singleShot(0, this, [this] { auto loading = ignoringFailure(loadEyeCareSettings()); });
}

void EyeCareSettingsController::setUserId(qint64 userId)
{
    // Ignored after start(), so that loading and saving concern the same user.
    if (started_ || userId_ == userId)
        return;
    userId_ = userId;
    emit parametersChanged();
}

AppScope *EyeCareSettingsController::scope() const { return scope_; }

void EyeCareSettingsController::setScope(AppScope *scope)
{
    if (started_ || scope_ == scope)
        return;
    scope_ = scope;
    emit parametersChanged();
}

void EyeCareSettingsController::setRestReminder(bool on)
{
    if (restReminder_ == on)
        return;
    restReminder_ = on;
    emit settingsChanged();
}

void EyeCareSettingsController::setDailyLimit(int minutes)
{
    if (dailyLimit_ == minutes)
        return;
    dailyLimit_ = minutes;
    emit settingsChanged();
}

void EyeCareSettingsController::setSessionLimit(int minutes)
{
    if (sessionLimit_ == minutes)
        return;
    sessionLimit_ = minutes;
    emit settingsChanged();
}

void EyeCareSettingsController::moveDailyLimit(double value) { setDailyLimit(wholeMinutes(value)); }

void EyeCareSettingsController::moveSessionLimit(double value) { setSessionLimit(wholeMinutes(value)); }

int EyeCareSettingsController::pickerHour(const QString &which) const
{
    // Any value other than "end" means the start time. An unreadable hour opens the picker at 8.
    return timePart(which == QLatin1String("end") ? allowedEnd_ : allowedStart_, true, 8);
}

int EyeCareSettingsController::pickerMinute(const QString &which) const
{
    return timePart(which == QLatin1String("end") ? allowedEnd_ : allowedStart_, false, 0);
}

void EyeCareSettingsController::setAllowedTime(const QString &which, int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    // The zero padding matters because saving compares the times as texts: 8 and 5 give "08:05",
    // whereas "8:05" would sort after "20:00".
    const QString text = QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    QString &target = which == QLatin1String("end") ? allowedEnd_ : allowedStart_;
    if (target == text)
        return;
    target = text;
    emit settingsChanged();
}

QJsonObject EyeCareSettingsController::settingsObject() const
{
    return QJsonObject{
        {QStringLiteral("daily_limit_min"), dailyLimit_},
        {QStringLiteral("session_limit_min"), sessionLimit_},
        {QStringLiteral("allowed_start"), allowedStart_},
        {QStringLiteral("allowed_end"), allowedEnd_},
        {QStringLiteral("rest_reminder"), restReminder_},
    };
}

QCoro::Task<void> EyeCareSettingsController::loadEyeCareSettings()
{
    return runLoad(QPointer<EyeCareSettingsController>(this), storage(), userId_);
}

QCoro::Task<void> EyeCareSettingsController::runLoad(QPointer<EyeCareSettingsController> self,
                                                     LocalStorageService storage, qint64 userId)
{
    auto opening = storage.init();
    co_await std::move(opening);
    // The gate's own reader: whatever it would enforce is what the page shows.
    const EyeCareSettings settings = EyeCareSettings::fromJson(storage.getEyeCareSettings(userId));
    // The controller may have been destroyed during the wait, so this check must precede every
    // access.
    if (!self)
        co_return;
    // Writes the fields directly instead of through the setters, so the page gets one signal after
    // all values are in place, not one per value.
    self->dailyLimit_ = settings.dailyLimitMin;
    self->sessionLimit_ = settings.sessionLimitMin;
    self->allowedStart_ = settings.allowedStart;
    self->allowedEnd_ = settings.allowedEnd;
    self->restReminder_ = settings.restReminder;
    self->loaded_ = true;
    emit self->settingsChanged();
}

void EyeCareSettingsController::save() { auto saving = ignoringFailure(saveEyeCareSettings()); }

QCoro::Task<void> EyeCareSettingsController::saveEyeCareSettings()
{
    // The window is compared as HH:MM texts, as the gate compares it.
    if (!(allowedStart_ < allowedEnd_)) {
        // Equal times are refused too, and so is a window across midnight such as "21:00" to
        // "07:00".
        emit message(QStringLiteral("结束时间必须晚于开始时间"));
        // The null controller makes runSave return at once, giving the caller a finished task with
        // nothing written.
        return runSave(nullptr, storage(), userId_, {});
    }
    saving_ = true;
    emit savingChanged();
    // The settings are collected here, before any waiting, so later edits don't slip into this
    // save.
    return runSave(QPointer<EyeCareSettingsController>(this), storage(), userId_, settingsObject());
}

QCoro::Task<void> EyeCareSettingsController::runSave(QPointer<EyeCareSettingsController> self,
                                                     LocalStorageService storage, qint64 userId, QJsonObject settings)
{
    if (!self)
        co_return;
    // Clears the saving flag however the coroutine ends, also when opening or writing throws. It
    // is set up after the null check, so a refused save leaves the flag alone.
    const ScopeExit done([self] {
        if (self && self->saving_) {
            self->saving_ = false;
            emit self->savingChanged();
        }
    });
    auto opening = storage.init();
    co_await std::move(opening);
    auto writing = storage.saveEyeCareSettings(userId, settings);
    co_await std::move(writing);
    // Reached only if the write didn't throw. The message goes out before the guard above clears
    // the saving flag.
    if (self)
        emit self->message(QStringLiteral("设置已保存到本机"));
}

} // namespace mt
