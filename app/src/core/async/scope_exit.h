#pragma once

#include <utility>

namespace mt {

// Runs its action when it goes out of scope, also when an exception passes: the way a
// continuation ends a busy state (a spinner, a checking mark, a held lock) whatever its task
// throws. Keep it a named local of the coroutine body; the action is called once.
template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Action action_;
};

} // namespace mt
