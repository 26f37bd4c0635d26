// A netmail message saved into a directory of stored messages, with the
// process killed before each write-side system call of the save, or one of
// its file calls failed: no half-written or half-named message may appear,
// the messages there stay as they were, and the next save works.
//
// The save runs in a second process of this test program (the subject test
// below), under strace; ZEMOT_SWEEP_FULL=1 fails each call with ENOSPC, EIO
// and EACCES instead of EIO alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "msgbase/fts_dir_area.h"
#include "support/board_fixture.h"
#include "support/jam_check.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"
#include "support/syscall_faults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSubjectDirectory = "ZEMOT_FTS_SUBJECT_DIR";
const std::set<std::string> kWriteSide = {"write", "ftruncate", "fsync", "fdatasync", "renameat2",
                                          "unlinkat", "linkat", "openat", "close"};

NoticeSteps NetmailSteps() {
    NoticeSteps steps;
    steps.kind = kNetmailMessage;
    steps.orig = {2, 250, 1, 0};
    steps.dest = {2, 250, 3, 7};
    steps.to = "Sysop Person";
    return steps;
}

// Saves one report; the status goes to the file beside the directory.
uint16_t SaveReport(const std::string& directory) {
    MessageAreaRef area;
    if (!OpenMessageArea(area, "F" + directory)) return 9999;
    const NoticeSteps steps = NetmailSteps();
    StartNotice(*area, steps);
    for (int line = 0; line < 60; ++line) DraftOf(*area).WriteLine("John Doe, 12-31-99 23:59, line " + std::to_string(line));
    FinishNotice(*area, steps);
    const platform::Status status = DraftOf(*area).SaveMessage();
    CloseMessageArea(area);
    return status.ok() ? 0 : status.error ? status.error : 9998;
}

std::map<std::string, std::string> Messages(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const std::string& name : CheckNetmailDirectory(directory).messages) {
        std::ifstream in(directory + "/" + name, std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace

// Not a test of its own: the process the sweep faults.
TEST(FtsFaultSubject, SaveOneReport) {
    const char* directory = std::getenv(kSubjectDirectory);
    if (!directory) GTEST_SKIP() << "run by the netmail fault sweep";
    const uint16_t status = SaveReport(directory);
    std::ofstream(std::string(directory) + ".status") << status;
}

class FtsFaultSweep : public ::testing::Test {
protected:
    Board board;
    std::string directory = board.root + "/net";
    std::map<std::string, std::string> earlier;

    void SetUp() override {
        if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot tamper with processes here";
        Refill();
        earlier = Messages(directory);
        ASSERT_EQ(earlier.size(), 3u);
    }

    // The directory with its three earlier messages.
    void Refill() {
        fs::remove_all(directory);
        fs::remove(directory + ".status");
        fs::create_directories(directory);
        for (const char* name : {"1.msg", "2.MSG", "7.msg"}) {
            std::string header(190, '\0');
            header.replace(0, 5, "Sysop");
            header.replace(36, 8, "John Doe");
            board.Write(std::string("net/") + name, header + "text of " + name + '\0');
        }
    }

    std::vector<std::string> Subject() {
        return {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=FtsFaultSubject.SaveOneReport"};
    }

    std::vector<TracedCall> Points(bool writeSideOnly) {
        setenv(kSubjectDirectory, directory.c_str(), 1);
        std::vector<TracedCall> calls = TraceCommand(Subject(), "openat,close,read,write,lseek,fstat,newfstatat,"
                                                                "statx,ftruncate,fsync,renameat2,unlinkat,"
                                                                "getdents64,linkat");
        unsetenv(kSubjectDirectory);
        calls = CallsBetween(calls, directory + "/", "renameat2");
        NoteEraseWalks(calls);
        return writeSideOnly ? CallsNamed(calls, kWriteSide) : calls;
    }

    // The opens of the directories on the way to a name that is erased: the
    // erase fails when one of them does.
    std::set<int> eraseWalks;
    void NoteEraseWalks(const std::vector<TracedCall>& calls) {
        auto walkStep = [](const TracedCall& call) {
            return (call.name == "openat" && call.line.find("O_PATH") != std::string::npos) ||
                   call.name == "close" || call.name == "fstat" || call.name == "newfstatat";
        };
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name != "openat" || !walkStep(calls[i])) continue;
            size_t next = i;
            while (next < calls.size() && walkStep(calls[next])) ++next;
            if (next < calls.size() && calls[next].name == "unlinkat") eraseWalks.insert(calls[i].ordinal);
        }
    }

    struct Tally {
        int points = 0, halfWritten = 0, earlierChanged = 0, wrongReport = 0, nextFailed = 0, workFilesLeft = 0;
        std::vector<std::string> notes;
    };

    void Sweep(Tally& tally, const TracedCall& call, const std::string& fault) {
        Refill();
        const std::string where = FaultPlace(call, fault);
        setenv(kSubjectDirectory, directory.c_str(), 1);
        std::vector<std::string> command = FaultAt(call, fault);
        for (const std::string& word : Subject()) command.push_back(word);
        RunQuietly(command);
        unsetenv(kSubjectDirectory);
        ++tally.points;

        NetmailCheck check = CheckNetmailDirectory(directory);
        // A work file whose erase was the call that failed cannot go.
        const bool eraseFailed =
            call.name == "unlinkat" || (call.name == "openat" && eraseWalks.count(call.ordinal) != 0);
        if (!check.workFiles.empty() && !(fault != "KILL" && eraseFailed)) {
            tally.workFilesLeft += static_cast<int>(check.workFiles.size());
            if (fault != "KILL") tally.notes.push_back(where + "work file " + check.workFiles[0] + " left behind: " + call.line);
        }
        if (!check.problems.empty()) {
            ++tally.halfWritten;
            tally.notes.push_back(where + check.problems[0]);
        }
        std::map<std::string, std::string> now = Messages(directory);
        for (const auto& [name, bytes] : earlier)
            if (now[name] != bytes) {
                ++tally.earlierChanged;
                tally.notes.push_back(where + name + " changed");
            }
        std::ifstream statusFile(directory + ".status");
        int status = -1;
        statusFile >> status;
        if (fault != "KILL" && (status == 0) != (now.size() == earlier.size() + 1)) {
            ++tally.wrongReport;
            tally.notes.push_back(where + "status " + std::to_string(status) + " with " +
                                  std::to_string(now.size()) + " messages");
        }
        if (SaveReport(directory) != 0 || !CheckNetmailDirectory(directory).problems.empty() ||
            Messages(directory).size() != now.size() + 1) {
            ++tally.nextFailed;
            tally.notes.push_back(where + "the next save failed");
        }
    }

    static void Report(const char* what, const Tally& tally) {
        std::printf("%s: %d points, %d half-written or half-named, %d earlier messages changed, %d wrong "
                    "reports, %d next saves failed, %d work files left behind\n",
                    what, tally.points, tally.halfWritten, tally.earlierChanged, tally.wrongReport,
                    tally.nextFailed, tally.workFilesLeft);
        for (const std::string& note : tally.notes) std::printf("  %s\n", note.c_str());
    }
};

TEST_F(FtsFaultSweep, KillBeforeEachWriteOfTheSave) {
    const std::vector<TracedCall> points = Points(true);
    ASSERT_GE(points.size(), 5u);  // work file made, written, flushed, closed, renamed
    Tally tally;
    for (const TracedCall& call : points) Sweep(tally, call, "KILL");
    Report("netmail kill sweep", tally);
    EXPECT_EQ(tally.halfWritten, 0);
    EXPECT_EQ(tally.earlierChanged, 0);
    EXPECT_EQ(tally.nextFailed, 0);
}

TEST_F(FtsFaultSweep, OneFailedCallOfTheSave) {
    const std::vector<TracedCall> points = Points(false);
    ASSERT_GE(points.size(), 5u);
    Tally tally;
    for (const std::string& error : SweepErrors())
        for (const TracedCall& call : points) Sweep(tally, call, error);
    Report("netmail injection sweep", tally);
    EXPECT_EQ(tally.halfWritten, 0);
    EXPECT_EQ(tally.earlierChanged, 0);
    EXPECT_EQ(tally.wrongReport, 0);
    EXPECT_EQ(tally.nextFailed, 0);
    EXPECT_EQ(tally.workFilesLeft, 0);  // a failed save takes its work file away, unless erasing it failed
}

// The message is on the disk before the rename makes it visible.
TEST_F(FtsFaultSweep, WorkFileIsFlushedBeforeItIsRenamed) {
    const std::vector<TracedCall> points = Points(false);
    bool flushed = false;
    for (const TracedCall& call : points) {
        if (call.name == "fsync") flushed = true;
        if (call.name == "renameat2") {
            EXPECT_TRUE(flushed) << call.line;
        }
    }
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().name, "renameat2");
}
