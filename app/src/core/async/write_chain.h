#pragma once

#include "core/async/async_event.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <type_traits>

namespace mt {

// Serialises read-modify-write steps on shared stored data. Each call attaches its step behind
// the current tail, becomes the new tail (its failure swallowed for the chain), and waits for its
// own step: steps run one at a time in call order, and a failing step reaches only its caller.
class WriteChain {
public:
    template<typename Fn>
    auto run(Fn step) -> QCoro::Task<std::invoke_result_t<Fn>>
    {
        using T = std::invoke_result_t<Fn>;
        auto previous = tail_;
        auto mine = std::make_shared<AsyncEvent>();
        tail_ = mine;
        return runAfter<T>(std::move(previous), std::move(mine), std::function<T()>(std::move(step)));
    }

private:
    template<typename T>
    static QCoro::Task<T> runAfter(std::shared_ptr<AsyncEvent> previous, std::shared_ptr<AsyncEvent> mine,
                                   std::function<T()> step)
    {
        co_await previous->wait();
        struct Release {
            AsyncEvent *event;
            ~Release() { event->set(); }
        } release{mine.get()};
        if constexpr (std::is_void_v<T>) {
            step();
            co_return;
        } else {
            co_return step();
        }
    }

    std::shared_ptr<AsyncEvent> tail_ = AsyncEvent::completed();
};

} // namespace mt
