#pragma once

#include "core/errors/errors.h"
#include "core/time/clock.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

namespace mt::test {

// A folder that lives for one test; kept on failure only when MINGTU_KEEP_TEST_DIRS is set.
std::unique_ptr<QTemporaryDir> makeTempDir();

// Installs a ManualClock for the lifetime of the object and restores the system clock after.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime &startUtc);
    ~ScopedClock();
    ManualClock &clock() { return clock_; }
    ManualClock *operator->() { return &clock_; }

private:
    ManualClock clock_;
};


// The message of the error a callable raises (state errors without their prefix), or "(no error)".
template<typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return errorMessage(e);
    }
    return QStringLiteral("(no error)");
}

namespace detail {
template<typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done,
                         QEventLoop *loop)
{
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> settleVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// Runs the event loop until the task completes; returns its value or rethrows its failure.
// For test bodies only: product code never waits like this.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto settled = detail::settle<T>(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> &&task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto settled = detail::settleVoid(std::move(task), &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace mt::test
