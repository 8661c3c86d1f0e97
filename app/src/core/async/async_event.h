#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace mt {

// A one-shot completion signal that coroutines can wait for. Setting it resumes every waiter
// on a later turn of the event loop (never inside set()), so long chains do not nest stacks.
class AsyncEvent {
public:
    AsyncEvent() = default;
    AsyncEvent(const AsyncEvent &) = delete;
    AsyncEvent &operator=(const AsyncEvent &) = delete;

    bool isSet() const { return set_; }
    void set();

    struct Awaiter {
        AsyncEvent *event;
        bool await_ready() const noexcept { return event->set_; }
        void await_suspend(std::coroutine_handle<> h) { event->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    // co_await event.wait(): completes once the event is set (at once when it already is).
    Awaiter wait() { return Awaiter{this}; }

    static std::shared_ptr<AsyncEvent> completed();

private:
    bool set_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace mt
