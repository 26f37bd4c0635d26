/*
 * Checks the retrying wrappers around the platform file calls with real files and the real clock.
 * Failures must come back with the operation and path that failed, and a lock held by another
 * opening must be waited for until it is released. The lock test uses two openings of one file and
 * a thread that lets go while the main thread is waiting.
 */
#include "platform/file_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/host_process.h"
#include "support/board_fixture.h"
#include "support/status_test.h"

TEST(FileRetry, OpenReadAndWrite) {
    Board board;
    const std::string name = board.root + "/DATA.BIN";
    platform::File file;
    const platform::Status missing = RetryingReset(file, name, platform::OpenMode::ReadWrite);
    EXPECT_EQ(missing, platform::kDosFileNotFound);
    EXPECT_STREQ(missing.operation, "opening");
    EXPECT_EQ(missing.path, name);

    board.Write("DATA.BIN", "12XYef");
    ASSERT_EQ(RetryingReset(file, name, platform::OpenMode::ReadWrite), 0);
    char buffer[16];
    size_t got = 0;
    EXPECT_EQ(RetryingRead(file, buffer, sizeof buffer, got), 0);  // the end of the file is no failure
    EXPECT_EQ(std::string(buffer, got), "12XYef");
    // The read stopped at the end, position 6, so these bytes extend the file and overwrite
    // nothing.
    EXPECT_EQ(RetryingWrite(file, "gh", 2), 0);
    platform::CloseFile(file).Ignore();
    const platform::Status closed = RetryingWrite(file, "gh", 2);
    EXPECT_EQ(closed, platform::kDosFileNotOpen);
    EXPECT_STREQ(closed.operation, "writing");
    EXPECT_EQ(board.Read("DATA.BIN"), "12XYefgh");
}

TEST(FileRetry, LockRangeWaitsForTheHolder) {
    Board board;
    const std::string name = board.root + "/LOCKED.BBS";
    board.Write("LOCKED.BBS", "x");
    platform::File holder, waiter;
    ASSERT_EQ(platform::OpenFile(holder, name, platform::OpenMode::ReadWrite), 0);
    ASSERT_EQ(platform::OpenFile(waiter, name, platform::OpenMode::ReadWrite), 0);

    ASSERT_EQ(::LockRange(holder, 406, 1), 0);
    // Another open file description meets the lock at once.
    EXPECT_EQ(platform::TryLockRange(waiter, 406, 1), platform::kDosLockViolation);
    EXPECT_EQ(platform::TryLockRange(waiter, 405, 1), 0);  // a neighbouring byte is free
    EXPECT_EQ(::UnlockRange(waiter, 405, 1), 0);

    std::atomic<bool> releasing{false};
    std::thread release([&] {
        platform::SleepMilliseconds(350);
        // Set before the unlock, so a grant to the waiter implies the flag is already true. Set
        // afterwards, the check below could run first and fail by chance.
        releasing = true;
        ::UnlockRange(holder, 406, 1).Ignore();
    });
    EXPECT_EQ(::LockRange(waiter, 406, 1), 0);  // granted on a later attempt
    EXPECT_TRUE(releasing);
    // The thread still uses holder until it ends, so it is joined before holder is used here
    // again.
    release.join();
    EXPECT_EQ(platform::TryLockRange(holder, 406, 1), platform::kDosLockViolation);
    EXPECT_EQ(::UnlockRange(waiter, 406, 1), 0);
    EXPECT_EQ(::LockRange(holder, 406, 1), 0);
    platform::CloseFile(holder).Ignore();
    platform::CloseFile(waiter).Ignore();
}
