/*
 * Creates temporary folders for tests and swaps in a manual clock for as long as a ScopedClock
 * object lives.
 */
#include "support/test_env.h"

namespace mt::test {

std::unique_ptr<QTemporaryDir> makeTempDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (qEnvironmentVariableIsSet("MINGTU_KEEP_TEST_DIRS"))
        dir->setAutoRemove(false);
    return dir;
}

ScopedClock::ScopedClock(const QDateTime &startUtc) : clock_(startUtc)
{
    Clock::install(&clock_);
}

ScopedClock::~ScopedClock()
{
    Clock::install(nullptr);
}

} // namespace mt::test
