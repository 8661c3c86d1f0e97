#pragma once

#include "core/time/clock.h"

#include <QTemporaryDir>
#include <memory>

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


} // namespace mt::test
