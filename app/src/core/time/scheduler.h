#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace mt {

class ManualClock;

// A started timer. Stopping or destroying it cancels what it would still do, so a page that goes
// takes its timers with it. Stopping it from inside its own action is fine.
class ScheduledTimer {
public:
    struct Entry {
        virtual ~Entry() = default;
        virtual void cancel() = 0;
        virtual bool active() const = 0;
    };

    ScheduledTimer() = default;
    explicit ScheduledTimer(std::unique_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ScheduledTimer(ScheduledTimer &&) noexcept = default;
    ScheduledTimer &operator=(ScheduledTimer &&other) noexcept;
    ~ScheduledTimer() { stop(); }

    void stop();
    // Started and not yet stopped; a one-shot timer is no longer active once it fired.
    bool isActive() const { return entry_ && entry_->active(); }

private:
    std::unique_ptr<Entry> entry_;
};

// Where the timers that carry a game's or a page's meaning come from: Qt's timers in the running
// application, a hand-moved timeline in tests (ManualScheduler), so that a 45-second game can be
// played through in a moment and every delay is exact.
class Scheduler {
public:
    using Action = std::function<void()>;

    virtual ~Scheduler() = default;
    // Runs the action once after ms milliseconds, or every ms milliseconds when repeating.
    [[nodiscard]] virtual ScheduledTimer start(int ms, bool repeating, Action action) = 0;
    [[nodiscard]] ScheduledTimer once(int ms, Action action) { return start(ms, false, std::move(action)); }
    [[nodiscard]] ScheduledTimer every(int ms, Action action) { return start(ms, true, std::move(action)); }

    // The process-wide scheduler (Qt's timers unless a test installed another).
    static Scheduler &instance();
    // Installs a scheduler for the rest of the process or until reset with nullptr; not owned.
    static void install(Scheduler *scheduler);
};

// A timeline moved by hand, together with a manual clock: advance() moves the clock on and fires
// every timer that falls due on the way, in the order of their due times, with the clock set to
// each one's due time while its action runs.
class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(ManualClock &clock) : clock_(clock) {}

    ScheduledTimer start(int ms, bool repeating, Action action) override;
    void advance(qint64 ms);
    // Timers started and not yet fired (one-shot) or stopped.
    int pendingCount() const;

private:
    struct Pending {
        qint64 dueMs = 0;
        qint64 order = 0;
        int intervalMs = 0;
        bool repeating = false;
        bool done = false;
        Action action;
    };
    class ManualEntry;

    ManualClock &clock_;
    std::vector<std::shared_ptr<Pending>> pending_;
    qint64 nextOrder_ = 0;
};

} // namespace mt
