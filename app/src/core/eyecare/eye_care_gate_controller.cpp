/*
 * Meters use as a stretch that begins at sessionStart_ and weighs it, together with the stored
 * usage, against the eye-care policy. Ticks, account changes, the gate being switched on and the
 * return from being away lead to check(), which sets lock_; updateShowsPage() then signals what
 * the view should show. Storage work runs in coroutines that can outlive the controller, so they
 * hold copies or test a QPointer before touching members again. A stretch is taken out of
 * sessionStart_ before its storing is awaited, so its seconds are not stored twice.
 */
#include "core/eyecare/eye_care_gate_controller.h"

#include "core/time/clock.h"
#include "data/local/local_storage_service.h"

#include <QPointer>
#include <QTimer>

namespace mt {

namespace {

QDateTime nowLocal()
{
    return Clock::instance().nowLocal();
}

std::optional<qint64> userIdFromVariant(const QVariant &value)
{
    // A null or undefined value, like one that does not convert to a number, means no account.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

EyeCareGateController::EyeCareGateController(QObject *parent) : EyeCareGateController(nullptr, parent) {}

EyeCareGateController::EyeCareGateController(PreferencesStore *prefs, QObject *parent)
    : QObject(parent), prefs_(prefs), timer_(new QTimer(this))
{
    timer_->setInterval(kCheckIntervalMs);
    connect(timer_, &QTimer::timeout, this, &EyeCareGateController::tick);
    timer_->start();
}

EyeCareGateController::~EyeCareGateController()
{
    timer_->stop();
    const auto start = sessionStart_;
    sessionStart_.reset();
    // Runs on its own: it holds copies of everything it needs.
    auto persisted = persistUsage(prefs_, userId_, start);
}

void EyeCareGateController::setLock(std::optional<EyeCareLockReason> lock)
{
    if (lock == lock_)
        return;
    lock_ = lock;
    emit lockChanged();
    updateShowsPage();
}

void EyeCareGateController::setAwaitingVerdict(bool awaiting)
{
    if (awaitingVerdict_ == awaiting)
        return;
    awaitingVerdict_ = awaiting;
    updateShowsPage();
}

// Compares with the values last announced, so a setter that leaves the visible result alone emits
// nothing. When a lock arrives during the wait, only restShown changes: showsPage was false
// already and stays so when the wait ends.
void EyeCareGateController::updateShowsPage()
{
    if (shownRest_ != restShown()) {
        shownRest_ = restShown();
        emit restShownChanged();
    }
    if (shownPage_ != showsPage()) {
        shownPage_ = showsPage();
        emit showsPageChanged();
    }
}

void EyeCareGateController::startStretchNow()
{
    if (isMetering())
        sessionStart_ = nowLocal();
    else
        sessionStart_.reset();
}

void EyeCareGateController::tick()
{
    // The task starts at once and keeps running after its handle is dropped, so the tick does not
    // wait for it.
    auto checked = check();
}

QCoro::Task<void> EyeCareGateController::persistUsage(PreferencesStore *prefs, std::optional<qint64> userId,
                                                      std::optional<QDateTime> start)
{
    if (!userId || !start)
        co_return;
    // Zero or negative when the stretch has just begun or the clock was set back; nothing is
    // stored then.
    const qint64 seconds = start->secsTo(nowLocal());
    if (seconds <= 0)
        co_return;
    try {
        LocalStorageService storage(prefs);
        co_await storage.init();
        co_await storage.addEyeCareUsageSeconds(*userId, int(std::min<qint64>(seconds, INT_MAX)));
    } catch (...) {
        // Persisting has no failure path: the stretch is lost, the next one is metered anew.
    }
}

QCoro::Task<void> EyeCareGateController::persistStretch()
{
    // Copy and reset come before the await, so a second call made meanwhile finds no start and
    // adds nothing.
    const auto start = sessionStart_;
    sessionStart_.reset();
    auto persisted = persistUsage(prefs_, userId_, start);
    co_await std::move(persisted);
}

QCoro::Task<void> EyeCareGateController::check()
{
    if (!gateEnabled_ || !userId_ || checking_ || isAway())
        co_return;
    checking_ = true;
    QPointer<EyeCareGateController> self(this);
    // However the check ends, the next one may run, and the page waits no longer: a check that
    // failed leaves the verdict to the next tick.
    struct ClearChecking {
        QPointer<EyeCareGateController> gate;
        // Runs after the body's last setLock(), so the wait ends with the lock already in place.
        // In the other order showsPage() could turn true for a moment before a lock.
        ~ClearChecking()
        {
            if (gate) {
                gate->checking_ = false;
                gate->setAwaitingVerdict(false);
            }
        }
    } clearChecking{self};

    LocalStorageService storage(prefs_);
    co_await storage.init();
    if (!self)
        co_return;
    const qint64 user = *userId_;

    // The override outranks a running rest as well as the limits. The stretch goes on under it, so
    // that time still counts as use.
    if (storage.hasActiveEyeCareOverride(user)) {
        if (!sessionStart_)
            startStretchNow();
        setLock(std::nullopt);
        co_return;
    }

    // One instant serves the rest, the stretch and the policy, so the three agree within a check.
    const QDateTime now = nowLocal();
    // The rest is read from storage and not from lock_, so it also locks a controller that was
    // only just created.
    if (storage.getActiveEyeCareRestUntil(user, now)) {
        sessionStart_.reset();
        setLock(EyeCareLockReason::sessionLimit);
        co_return;
    }

    // No rest is active here, so a sessionLimit lock still standing means that its rest has run
    // out.
    if (lock_ == EyeCareLockReason::sessionLimit) {
        auto cleared = storage.clearEyeCareRest(user);
        co_await std::move(cleared);
        if (!self)
            co_return;
        // The new stretch measures 0 seconds below, so a positive stretch limit does not lock
        // again at once.
        sessionStart_ = now;
        setLock(std::nullopt);
    }

    const EyeCareSettings settings = EyeCareSettings::fromJson(storage.getEyeCareSettings(user));
    if (!sessionStart_)
        sessionStart_ = now;
    const qint64 stretchSeconds = sessionStart_->secsTo(now);
    // Storage holds the finished stretches only: 1500 stored seconds and a running stretch of 300
    // make 1800, which reaches a 30-minute daily limit.
    const qint64 usedToday = qint64(storage.getEyeCareUsageSeconds(user)) + stretchSeconds;
    const auto result = evaluateEyeCare(settings, usedToday, now, stretchSeconds);

    if (result) {
        // Ends the stretch. While a daily or time-window lock stands, each check sets a new start
        // above and takes it here again at about zero seconds, so locked time is not counted as
        // use.
        auto persisted = persistStretch();
        co_await std::move(persisted);
        if (!self)
            co_return;
        if (*result == EyeCareLockReason::sessionLimit) {
            // Later checks find this rest in storage and return early until it is over.
            auto rest = storage.startEyeCareRest(user, now);
            co_await std::move(rest);
            if (!self)
                co_return;
        }
    }

    // Without this return an unchanged "no lock" would reach the restart below at every tick, and
    // the stretch would not grow to its limit.
    if (result == lock_)
        co_return;
    setLock(result);
    if (!result)
        sessionStart_ = now;
}

// Up to the first wait on storage everything happens inside the call, so setUserId(), which drops
// the task, returns with the new id already in place.
QCoro::Task<void> EyeCareGateController::switchAccount(std::optional<qint64> userId)
{
    QPointer<EyeCareGateController> self(this);
    // The old account's stretch is taken (with the old account) before the new one is set.
    auto persisted = persistStretch();
    const bool changed = userId != userId_;
    userId_ = userId;
    // A new account's page waits for its first check.
    setAwaitingVerdict(userId_.has_value());
    if (changed)
        emit userIdChanged();
    co_await std::move(persisted);
    if (!self)
        co_return;
    // The old account's lock goes here, yet the page stays hidden because the awaited verdict
    // still holds it back.
    startStretchNow();
    setLock(std::nullopt);
    auto checked = check();
    co_await std::move(checked);
}

void EyeCareGateController::setUserId(std::optional<qint64> userId)
{
    if (userId == userId_)
        return;
    auto switched = switchAccount(userId);
}

void EyeCareGateController::setUserIdValue(const QVariant &userId)
{
    setUserId(userIdFromVariant(userId));
}

void EyeCareGateController::setGateEnabled(bool enabled)
{
    if (enabled == gateEnabled_)
        return;
    gateEnabled_ = enabled;
    emit gateEnabledChanged();
    if (enabled) {
        // Back from an ungated page: the page waits for the check's verdict.
        setAwaitingVerdict(userId_.has_value());
        startStretchNow();
        auto checked = check();
    } else {
        auto persisted = persistStretch();
        setLock(std::nullopt);
    }
    // The setters above return early when their value stays, but the page also depends on
    // gateEnabled_. Switching the gate off during a wait without a lock shows the page through
    // this call alone.
    updateShowsPage();
}

void EyeCareGateController::applicationStateChanged(Qt::ApplicationState state)
{
    // A desktop window that loses the focus is still in use (the child may only have clicked
    // beside it); only a hidden or suspended application is away.
    const bool wasAway = isAway();
    appAway_ = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    awayChanged(wasAway);
}

void EyeCareGateController::setWindowShown(bool shown)
{
    if (shown == windowShown_)
        return;
    const bool wasAway = isAway();
    windowShown_ = shown;
    emit windowShownChanged();
    awayChanged(wasAway);
}

void EyeCareGateController::awayChanged(bool wasAway)
{
    // Two flags make up being away. Minimising the window of an already hidden application leaves
    // the result as it was, so no stretch is ended or restarted.
    if (wasAway == isAway())
        return;
    if (isAway()) {
        auto persisted = persistStretch();
        return;
    }
    // Under a lock there is nothing to meter; the next tick does the check instead.
    if (!lock_) {
        startStretchNow();
        auto checked = check();
    }
}

} // namespace mt
