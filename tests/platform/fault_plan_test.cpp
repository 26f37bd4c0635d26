/*
 * Shows that a fault plan can make a chosen file operation fail, or end the process before it, and
 * that the counts kept meanwhile are right. A test installs a plan, makes platform calls, then
 * asks whether the fault was given, how many operations of a kind were made and which files are
 * still open. The plan and the clock are shared by the whole process, so they are set within a
 * test and put back in TearDown. Contents are checked through plain streams, which the plan does
 * not touch.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "platform/file_retry.h"
#include "platform/host_process.h"
#include "platform/host_services.h"
#include "support/status_test.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class FaultPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zemot-faults-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override {
        // The plan and the clock outlive the fixture object; left in force, they would act on
        // whichever test runs next in this process.
        RemoveFaultPlan();
        UseHostClock();
        fs::remove_all(root_);
    }
    // Reads past the platform calls, so it neither meets a fault nor adds to the counts. A missing
    // file reads as an empty string.
    std::string Read(const std::string& name) {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string root_;
};

}  // namespace

TEST_F(FaultPlanTest, TheKthOperationOfTheKindFailsAndTheOthersAreDone) {
    const std::string name = root_ + "/DATA.BIN";
    // The fields are kind, at, times, error and powerCut: from the 2nd write on, 1 write fails
    // with the disk write error, and the process goes on. The refused write does not move the
    // position, so "six" lands right after "one".
    InstallFaultPlan(FaultPlan{FileOperationKind::Write, 2, 1, kDosDiskWriteError, false});
    File file;
    ASSERT_EQ(OpenFile(file, name, OpenMode::Create), 0);
    EXPECT_EQ(WriteFile(file, "one", 3), 0);
    EXPECT_EQ(WriteFile(file, "two", 3), kDosDiskWriteError);
    EXPECT_TRUE(FaultGiven());
    EXPECT_EQ(WriteFile(file, "six", 3), 0);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(Read("DATA.BIN"), "onesix");
    // The refused write is counted too: two done and one failed make 3.
    EXPECT_EQ(OperationsMade(FileOperationKind::Write), 3u);
    EXPECT_EQ(OperationsMade(FileOperationKind::Open), 1u);
    EXPECT_EQ(OperationsMade(FileOperationKind::Close), 1u);
    EXPECT_EQ(OperationsMade(FileOperationKind::Read), 0u);
}

TEST_F(FaultPlanTest, EveryKindCanFailWithItsError) {
    std::ofstream(root_ + "/OLD.TXT") << "old";
    struct Case {
        FileOperationKind kind;
        uint16_t error;
    };
    const Case cases[] = {
        {FileOperationKind::Open, kDosAccessDenied},   {FileOperationKind::Read, kDosDiskReadError},
        {FileOperationKind::Seek, kDosDiskReadError},  {FileOperationKind::Truncate, kDosDiskWriteError},
        {FileOperationKind::Flush, kDosDiskWriteError}, {FileOperationKind::Lock, kDosLockViolation},
        {FileOperationKind::Size, kDosDiskReadError},  {FileOperationKind::Close, kDosDiskWriteError},
        {FileOperationKind::Rename, kDosAccessDenied}, {FileOperationKind::Erase, kDosAccessDenied},
        {FileOperationKind::Search, kDosDiskReadError}, {FileOperationKind::UniqueName, kDosDiskWriteError},
    };
    // The plan hits the first operation of its kind, and each step below runs only for its own
    // kind. The open is made for every row, but its status stays in got only when Open is the kind
    // under test; otherwise a later step overwrites it.
    for (const Case& c : cases) {
        InstallFaultPlan(FaultPlan{c.kind, 1, 1, c.error, false});
        const std::string name = root_ + "/OLD.TXT";
        File file;
        Status got = OpenFile(file, name, OpenMode::ReadWrite);
        char byte = 0;
        if (c.kind == FileOperationKind::Read) got = ReadExact(file, &byte, 1);
        if (c.kind == FileOperationKind::Seek) got = SeekFile(file, 1);
        if (c.kind == FileOperationKind::Truncate) got = TruncateFile(file);
        if (c.kind == FileOperationKind::Flush) got = FlushFile(file);
        if (c.kind == FileOperationKind::Lock) got = TryLockRange(file, 0, 1);
        uint64_t size = 0;
        if (c.kind == FileOperationKind::Size) got = FileSize(file, size);
        // With the Open fault there is nothing to close. In the other rows the file must be closed
        // before the rename and erase steps, and the close status counts only in the Close row.
        if (file.IsOpen()) {
            const Status closed = CloseFile(file);
            if (c.kind == FileOperationKind::Close) got = closed;
        }
        EXPECT_FALSE(file.IsOpen());  // a failed close gives the handle back too
        if (c.kind == FileOperationKind::Rename) got = RenameFile(name, root_ + "/NEW.TXT");
        if (c.kind == FileOperationKind::Erase) got = EraseFile(name);
        std::vector<DirectoryEntry> entries;
        if (c.kind == FileOperationKind::Search) got = SearchDirectory(root_ + "/*.*", entries);
        std::string unique;
        if (c.kind == FileOperationKind::UniqueName) got = CreateUniqueFile(root_ + "/", file, unique);
        EXPECT_EQ(got, c.error) << FileOperationName(c.kind);
        EXPECT_TRUE(FaultGiven()) << FileOperationName(c.kind);
        EXPECT_EQ(Read("OLD.TXT"), "old") << FileOperationName(c.kind);  // nothing was done
        RemoveFaultPlan();
    }
    EXPECT_EQ(fs::directory_iterator(root_)->path().filename(), "OLD.TXT");
}

TEST_F(FaultPlanTest, ARunOfFailuresAndAFailureForGood) {
    File file;
    InstallFaultPlan(FaultPlan{FileOperationKind::Open, 2, 2, kDosAccessDenied, false});
    const std::string name = root_ + "/X";
    std::ofstream(name) << "x";
    uint16_t results[5];
    for (uint16_t& result : results) {
        result = OpenFile(file, name, OpenMode::Read).error;
        if (file.IsOpen()) CloseFile(file).Ignore();
    }
    // Starting at 2 for 2 times refuses opens 2 and 3, and the 4th goes through again. The 5 is
    // the number behind kDosAccessDenied.
    EXPECT_EQ(std::vector<uint16_t>(results, results + 5), (std::vector<uint16_t>{0, 5, 5, 0, 0}));

    // A times of 0 means without end, so open 2 and all later ones fail. The first result is 0
    // again because installing a plan starts the count anew.
    InstallFaultPlan(FaultPlan{FileOperationKind::Open, 2, 0, kDosAccessDenied, false});
    for (uint16_t& result : results) {
        result = OpenFile(file, name, OpenMode::Read).error;
        if (file.IsOpen()) CloseFile(file).Ignore();
    }
    EXPECT_EQ(std::vector<uint16_t>(results, results + 5), (std::vector<uint16_t>{0, 5, 5, 5, 5}));
    // A retried open gets through a single denial.
    InstallFaultPlan(FaultPlan{FileOperationKind::Open, 1, 1, kDosAccessDenied, false});
    // The first attempt is refused and the second succeeds inside the same call, hence the two
    // opens counted below.
    EXPECT_EQ(RetryingReset(file, name, OpenMode::Read), 0);
    CloseFile(file).Ignore();
    EXPECT_EQ(OperationsMade(FileOperationKind::Open), 2u);
}

TEST_F(FaultPlanTest, APowerCutEndsTheProcessBeforeTheOperation) {
    const std::string name = root_ + "/CUT.BIN";
    // The block runs in a child process, so the cut ends that child and not the test run. Writes 1
    // and 2 are done and the 3rd ends the process with the power cut code. Were the cut not made,
    // _exit(0) would give another code and the check would fail.
    EXPECT_EXIT(
        {
            InstallFaultPlan(FaultPlan{FileOperationKind::Write, 3, 1, 0, true});
            File file;
            OpenFile(file, name, OpenMode::Create).Ignore();
            WriteFile(file, "a", 1).Ignore();
            WriteFile(file, "b", 1).Ignore();
            WriteFile(file, "c", 1).Ignore();  // never made
            _exit(0);
        },
        testing::ExitedWithCode(kPowerCutExitCode), "");
    // The file lies in the directory both processes see, so the parent can check what the child
    // had written before the cut.
    EXPECT_EQ(Read("CUT.BIN"), "ab");
}

TEST_F(FaultPlanTest, PlansAreReadFromText) {
    // The text is a kind, @ and the first operation to fail, an optional + with the number of
    // times (1 if left out), then = with an error number or cut. Rows that are not valid leave the
    // other fields unused.
    struct Case {
        const char* text;
        bool valid;
        FileOperationKind kind;
        uint64_t at, times;
        uint16_t error;
        bool cut;
    };
    const Case cases[] = {
        {"write@3=101", true, FileOperationKind::Write, 3, 1, 101, false},
        {"rename@1=cut", true, FileOperationKind::Rename, 1, 1, 0, true},
        {"lock@2+0=33", true, FileOperationKind::Lock, 2, 0, 33, false},
        {"uniquename@7+3=5", true, FileOperationKind::UniqueName, 7, 3, 5, false},
        {"count", true, FileOperationKind::Write, 0, 1, 0, false},
        {"write@0=101", false, {}, 0, 0, 0, false},
        {"write@3=0", false, {}, 0, 0, 0, false},
        {"wrote@3=101", false, {}, 0, 0, 0, false},
        {"write@=101", false, {}, 0, 0, 0, false},
        {"write@3", false, {}, 0, 0, 0, false},
        {"write@3=70000", false, {}, 0, 0, 0, false},
        {"", false, {}, 0, 0, 0, false},
    };
    // 70000 is refused because the error is held in 16 bits, which end at 65535.
    for (const Case& c : cases) {
        FaultPlan plan;
        ASSERT_EQ(ParseFaultPlan(c.text, plan), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(plan.kind, c.kind) << c.text;
        EXPECT_EQ(plan.at, c.at) << c.text;
        EXPECT_EQ(plan.times, c.times) << c.text;
        EXPECT_EQ(plan.error, c.error) << c.text;
        EXPECT_EQ(plan.powerCut, c.cut) << c.text;
    }
}

TEST_F(FaultPlanTest, TheRetriedLockWaitsOnTheClockInForce) {
    const std::string name = root_ + "/LOCKED";
    std::ofstream(name) << "x";
    File holder, waiter;
    ASSERT_EQ(OpenFile(holder, name, OpenMode::ReadWrite), 0);
    ASSERT_EQ(OpenFile(waiter, name, OpenMode::ReadWrite), 0);
    ASSERT_EQ(TryLockRange(holder, 0, 1), 0);
    UseInstantClock();
    const int64_t started = MonotonicMilliseconds();
    EXPECT_EQ(LockRange(waiter, 0, 1), kDosLockViolation);  // held through every attempt
    // Pauses lie between attempts, so there is one fewer than attempts: 3 attempts would make 2
    // pauses. The instant clock adds them up without real waiting.
    EXPECT_EQ(InstantClockSlept(), int64_t{kRetryCount - 1} * kLockRetryPauseMs);
    EXPECT_EQ(MonotonicMilliseconds() - started, InstantClockSlept());
    // One refusal then a grant: one pause.
    ReleaseLockRange(holder, 0, 1).Ignore();
    // Starting the instant clock again sets the slept time back to zero, so the check below sees
    // this lock's pause alone.
    UseInstantClock();
    InstallFaultPlan(FaultPlan{FileOperationKind::Lock, 1, 1, kDosLockViolation, false});
    EXPECT_EQ(LockRange(waiter, 0, 1), 0);
    EXPECT_EQ(InstantClockSlept(), kLockRetryPauseMs);
    CloseFile(holder).Ignore();
    CloseFile(waiter).Ignore();
}

TEST_F(FaultPlanTest, AFailedProbeFindsNothingThere) {
    std::ofstream(root_ + "/THERE.TXT") << "x";
    InstallFaultPlan(FaultPlan{FileOperationKind::Probe, 2, 1, kDosAccessDenied, false});
    EXPECT_TRUE(FileExists(root_ + "/THERE.TXT"));
    // The file is still there. A probe returns only true or false, so its failure looks the same
    // as absence to the caller.
    EXPECT_FALSE(FileExists(root_ + "/THERE.TXT"));
    EXPECT_TRUE(FaultGiven());
    EXPECT_TRUE(DirectoryExists(root_));
    EXPECT_EQ(OperationsMade(FileOperationKind::Probe), 3u);
    FaultPlan parsed;
    ASSERT_TRUE(ParseFaultPlan("probe@1=2", parsed));
    EXPECT_EQ(parsed.kind, FileOperationKind::Probe);
}

TEST_F(FaultPlanTest, TheFilesOpenedAndNotClosedAreKnown) {
    std::ofstream(root_ + "/A.TXT") << "a";
    File early;
    ASSERT_EQ(OpenFile(early, root_ + "/A.TXT", OpenMode::Read), 0);  // before the plan: not counted
    InstallFaultPlan(FaultPlan{FileOperationKind::Open, 2, 1, kDosAccessDenied, false});
    File a, refused, unique;
    ASSERT_EQ(OpenFile(a, root_ + "/A.TXT", OpenMode::ReadWrite), 0);
    EXPECT_EQ(OpenFile(refused, root_ + "/A.TXT", OpenMode::Read), kDosAccessDenied);
    std::string uniqueName;
    ASSERT_EQ(CreateUniqueFile(root_ + "/", unique, uniqueName), 0);
    // The refused open has no entry, and the file from CreateUniqueFile is listed like an opened
    // one, in the order of opening.
    EXPECT_EQ(FilesLeftOpen(), (std::vector<std::string>{root_ + "/A.TXT", uniqueName}));
    // A copy of the file closes it as well.
    File copy = a;
    CloseFile(copy).Ignore();
    CloseFile(early).Ignore();
    EXPECT_EQ(FilesLeftOpen(), std::vector<std::string>{uniqueName});
    CloseFile(unique).Ignore();
    EXPECT_TRUE(FilesLeftOpen().empty());
}
