#pragma once

#include "core/async/async_event.h"

#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif
#include <exception>
#include <memory>
#include <optional>

namespace mt {

// Waits for tasks started together and ends at the first failure: wait() throws it as soon as it
// happens, without waiting for the tasks still running; without one, it completes with the last
// task. Each task's value lands in the slot watch() gave for it, which outlives the group, so a
// task that ends after an early failure writes into its own slot, never into a finished frame.
class FirstFailure {
public:
    template <typename T>
    std::shared_ptr<std::optional<T>> watch(QCoro::Task<T> task)
    {
        auto slot = std::make_shared<std::optional<T>>();
        ++state_->pending;
        auto running = run<T>(std::move(task), slot, state_);
        return slot;
    }

    QCoro::Task<void> wait() { return waitFor(state_); }

private:
    struct State {
        int pending = 0;
        std::exception_ptr failure;
        AsyncEvent ended;
    };

    template <typename T>
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> slot,
                                 std::shared_ptr<State> state)
    {
        std::exception_ptr failure;
        try {
            *slot = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !state->failure)
            state->failure = failure;
        if ((--state->pending == 0 || state->failure) && !state->ended.isSet())
            state->ended.set();
    }

    static QCoro::Task<void> waitFor(std::shared_ptr<State> state)
    {
        if (state->pending > 0 && !state->failure)
            co_await state->ended.wait();
        if (state->failure)
            std::rethrow_exception(state->failure);
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace mt
