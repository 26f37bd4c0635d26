#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "platform/host_process.h"
#include "support/status_test.h"

namespace {

// A terminate signal that arrives during a hold waits for the last release;
// the work in between is done first.
void TerminatedDuringNestedHold() {
    platform::HoldEndingSignals();
    platform::HoldEndingSignals();
    raise(SIGTERM);
    platform::ReleaseEndingSignals();
    (void)!write(STDERR_FILENO, "still running", 13);
    platform::ReleaseEndingSignals();
    (void)!write(STDERR_FILENO, " after the release", 18);
    _exit(0);
}

}  // namespace

TEST(SignalHold, TerminateWaitsForTheLastRelease) {
    EXPECT_EXIT(TerminatedDuringNestedHold(), testing::KilledBySignal(SIGTERM), "^still running$");
}
