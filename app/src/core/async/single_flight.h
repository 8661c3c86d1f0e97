#pragma once

#include "core/async/async_event.h"

#include <QHash>
#include <QString>
#include <memory>

namespace mt {

// One run at a time per scope, in call order; runs of different scopes go side by side.
//
//     SingleFlight::Turn turn = flights.enter(scope);
//     co_await turn.ready();
//     ... the run ...
//
// The turn is released when the Turn object goes away, however the run ends (its value, an
// exception, or the coroutine frame being destroyed), so a failing run never blocks the scope.
class SingleFlight {
public:
    class Turn {
    public:
        Turn(Turn &&other) noexcept
            : flights_(other.flights_), scope_(std::move(other.scope_)), previous_(std::move(other.previous_)),
              mine_(std::move(other.mine_))
        {
            other.flights_ = nullptr;
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn() { release(); }

        // Completes once every earlier run of the scope has ended.
        AsyncEvent::Awaiter ready() { return previous_->wait(); }

        // Ends this run's turn now (the destructor does it otherwise); later calls do nothing.
        void release()
        {
            if (!flights_)
                return;
            mine_->set();
            auto it = flights_->tails_.find(scope_);
            if (it != flights_->tails_.end() && it.value() == mine_)
                flights_->tails_.erase(it);
            flights_ = nullptr;
        }

    private:
        friend class SingleFlight;
        Turn(SingleFlight *flights, QString scope, std::shared_ptr<AsyncEvent> previous,
             std::shared_ptr<AsyncEvent> mine)
            : flights_(flights), scope_(std::move(scope)), previous_(std::move(previous)), mine_(std::move(mine))
        {
        }

        SingleFlight *flights_;
        QString scope_;
        std::shared_ptr<AsyncEvent> previous_;
        std::shared_ptr<AsyncEvent> mine_;
    };

    // Queues a run of scope behind the last one queued for it.
    Turn enter(const QString &scope)
    {
        std::shared_ptr<AsyncEvent> previous = tails_.value(scope);
        if (!previous)
            previous = AsyncEvent::completed();
        auto mine = std::make_shared<AsyncEvent>();
        tails_.insert(scope, mine);
        return Turn(this, scope, std::move(previous), std::move(mine));
    }

    // Scopes with a run queued or running.
    qsizetype busyScopes() const { return tails_.size(); }

private:
    QHash<QString, std::shared_ptr<AsyncEvent>> tails_;
};

} // namespace mt
