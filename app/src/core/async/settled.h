#pragma once

#include <QCoro/QCoroTask>
#include <optional>

namespace mt {

// The outcome of a task: its value, or nothing when it failed (threw).
template <typename T>
QCoro::Task<std::optional<T>> settled(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace mt
