/*
 * Starts timers whose handles cancel them, either on Qt's event loop or on a hand-moved timeline.
 * Callers get a ScheduledTimer that owns an Entry, through which stop() reaches the timer behind
 * it. On the manual timeline nothing fires until advance() runs, and start() counts due times from
 * the same clock that advance() moves.
 */
#include "core/time/scheduler.h"

#include "core/time/clock.h"

#include <QTimer>
#include <algorithm>

namespace mt {

namespace {

Scheduler *installedScheduler = nullptr;

// A Qt timer that is stopped and left to the event loop to delete, so that an action may stop
// its own timer.
class QtEntry final : public ScheduledTimer::Entry {
public:
    QtEntry(int ms, bool repeating, Scheduler::Action action) : timer_(new QTimer)
    {
        timer_->setSingleShot(!repeating);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(action));
        timer_->start(ms);
    }
    ~QtEntry() override { cancel(); }
    void cancel() override
    {
        if (!timer_)
            return;
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    bool active() const override { return timer_ && timer_->isActive(); }

private:
    QTimer *timer_;
};

class QtScheduler final : public Scheduler {
public:
    ScheduledTimer start(int ms, bool repeating, Action action) override
    {
        return ScheduledTimer(std::make_unique<QtEntry>(std::max(ms, 0), repeating, std::move(action)));
    }
};

} // namespace

ScheduledTimer &ScheduledTimer::operator=(ScheduledTimer &&other) noexcept
{
    if (this != &other) {
        // The timer held so far is cancelled before the new one replaces it; without the check
        // above, a self-move would stop the timer it should keep.
        stop();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void ScheduledTimer::stop()
{
    if (entry_) {
        entry_->cancel();
        entry_.reset();
    }
}

Scheduler &Scheduler::instance()
{
    static QtScheduler qt;
    return installedScheduler ? *installedScheduler : qt;
}

void Scheduler::install(Scheduler *scheduler)
{
    installedScheduler = scheduler;
}

class ManualScheduler::ManualEntry final : public ScheduledTimer::Entry {
public:
    explicit ManualEntry(std::weak_ptr<Pending> pending) : pending_(std::move(pending)) {}
    void cancel() override
    {
        if (const auto pending = pending_.lock())
            pending->done = true;
    }
    bool active() const override
    {
        const auto pending = pending_.lock();
        return pending && !pending->done;
    }

private:
    // Weak, so a handle that outlives the scheduler or its fired entry finds nothing to cancel and
    // reports inactive.
    std::weak_ptr<Pending> pending_;
};

ScheduledTimer ManualScheduler::start(int ms, bool repeating, Action action)
{
    auto pending = std::make_shared<Pending>();
    // A repeating interval of 0 would leave the due time unchanged after each firing and keep
    // advance() looping forever, so it is at least 1 ms.
    pending->intervalMs = std::max(ms, repeating ? 1 : 0);
    pending->dueMs = clock_.nowMs() + pending->intervalMs;
    pending->order = nextOrder_++;
    pending->repeating = repeating;
    pending->action = std::move(action);
    pending_.push_back(pending);
    return ScheduledTimer(std::make_unique<ManualEntry>(pending));
}

void ManualScheduler::advance(qint64 ms)
{
    const qint64 until = clock_.nowMs() + ms;
    for (;;) {
        // Done again each round, since the last action may have stopped timers or started new
        // ones.
        std::erase_if(pending_, [](const auto &p) { return p->done; });
        const auto next = std::min_element(pending_.begin(), pending_.end(), [](const auto &a, const auto &b) {
            return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->order < b->order;
        });
        if (next == pending_.end() || (*next)->dueMs > until)
            break;
        const std::shared_ptr<Pending> due = *next; // the action may drop every handle on it
        clock_.set(QDateTime::fromMSecsSinceEpoch(due->dueMs, Qt::UTC));
        if (due->repeating) {
            // Moved on from the due time, and before the action runs, so the action can still stop
            // it: a 1000 ms timer started at 0 fires at 1000 and 2000 during advance(2500) and is
            // next due at 3000.
            due->dueMs += due->intervalMs;
            due->order = nextOrder_++;
        } else {
            due->done = true;
        }
        const Action action = due->action;
        action();
    }
    clock_.set(QDateTime::fromMSecsSinceEpoch(until, Qt::UTC));
}

int ManualScheduler::pendingCount() const
{
    return int(std::count_if(pending_.begin(), pending_.end(), [](const auto &p) { return !p->done; }));
}

} // namespace mt
