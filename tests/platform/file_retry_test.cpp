#include "platform/file_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/host_process.h"
#include "support/board_fixture.h"

TEST(FileRetry, OpenReadAndWrite) {
    Board board;
    const std::string name = board.root + "/DATA.BIN";
    platform::File file;
    EXPECT_FALSE(RetryingReset(file, name, platform::OpenMode::ReadWrite));
    EXPECT_EQ(lastIoStatus, platform::kDosFileNotFound);

    board.Write("DATA.BIN", "12XYef");
    ASSERT_TRUE(RetryingReset(file, name, platform::OpenMode::ReadWrite));
    char buffer[16];
    size_t got = 0;
    EXPECT_TRUE(RetryingRead(file, buffer, sizeof buffer, got));  // the end of the file is no failure
    EXPECT_EQ(std::string(buffer, got), "12XYef");
    EXPECT_TRUE(RetryingWrite(file, "gh", 2));
    EXPECT_EQ(lastIoStatus, 0);
    platform::CloseFile(file);
    EXPECT_FALSE(RetryingWrite(file, "gh", 2));
    EXPECT_EQ(lastIoStatus, platform::kDosFileNotOpen);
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
        releasing = true;
        ::UnlockRange(holder, 406, 1);
    });
    EXPECT_EQ(::LockRange(waiter, 406, 1), 0);  // granted on a later attempt
    EXPECT_TRUE(releasing);
    release.join();
    EXPECT_EQ(platform::TryLockRange(holder, 406, 1), platform::kDosLockViolation);
    EXPECT_EQ(::UnlockRange(waiter, 406, 1), 0);
    EXPECT_EQ(::LockRange(holder, 406, 1), 0);
    platform::CloseFile(holder);
    platform::CloseFile(waiter);
}
