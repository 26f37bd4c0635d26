// Notices into a JAM base of 500 messages, through the program, with the
// process killed before each write-side system call of the save, and with
// one call of the save failed: after each, the base is checked, a second
// caller's notice is posted, and the base must then be consistent with every
// earlier message as it was.
//
// ZEMOT_SWEEP_FULL=1 walks every file system call of the whole run with
// ENOSPC, EIO and EACCES instead (scripts/fault-sweep.sh); ZEMOT_SWEEP_BINARY
// names another build of the program to measure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "msgbase/jam_area.h"
#include "support/board_logs.h"
#include "support/jam_base_reader.h"
#include "support/jam_check.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"
#include "support/scratch_directory.h"
#include "support/syscall_faults.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEarlierMessages = 500;
const char* const kFileCalls =
    "openat,close,read,write,lseek,fstat,newfstatat,statx,fcntl,ftruncate,fsync,fdatasync,renameat2,"
    "unlinkat,getdents64,mkdir,linkat";
const std::set<std::string> kWriteSide = {"write", "ftruncate", "fsync", "fdatasync", "fcntl",
                                          "renameat2", "unlinkat", "linkat", "openat"};

// The base of 500 messages, made once by saves of the JAM kind.
const std::string& EarlierBase() {
    static std::string base;
    if (!base.empty()) return base;
    static Board made;
    base = made.root + "/NOTICES";
    WriteEmptyJamBase(base, 1);
    CurrentDirectoryScope inMade(made.work);
    MessageAreaRef area;
    EXPECT_TRUE(OpenMessageArea(area, "J" + base));
    for (int i = 1; i <= kEarlierMessages; ++i) {
        NoticeSteps steps;
        steps.to = "Caller " + std::to_string(i);
        StartNotice(*area, steps);
        DraftOf(*area).WriteLine("Earlier message " + std::to_string(i));
        FinishNotice(*area, steps);
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
    }
    CloseMessageArea(area);
    return base;
}

// A board whose caller dropped carrier, with the base of 500 messages as the
// users' JAM base; `caller` is John Doe or Mary Smith.
void LayOut(Board& board, const std::string& caller) {
    LayOutNormalBoard(board, {{"Mary Smith", "", 0}, {"John Doe", "", 2}}, {{caller, ""}},
                      {"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board", "USERBASETYPE=J",
                       "USERMSGBASE=C:\\JAM\\NOTICES"});
    WriteNodeLog(board, 1, NormalCall(caller, {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.2", "Hello @F,\r\nyou dropped carrier.\r\n");
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    fs::create_directories(board.root + "/JAM");
    for (const char* extension : {".JHR", ".JDT", ".JDX"})
        fs::copy_file(EarlierBase() + extension, board.root + "/JAM/NOTICES" + extension,
                      fs::copy_options::overwrite_existing);
    if (const char* binary = std::getenv("ZEMOT_SWEEP_BINARY")) board.program = binary;
}

bool SaidSaved(const RunResult& run) { return run.output.find(" Saved...") != std::string::npos; }

struct Tally {
    int points = 0;
    int inconsistentAfterFault = 0;  // before the second notice
    int wrongReport = 0;             // "Saved" and not stored, or a failure reported and stored
    int acceptedReport = 0;          // a failed unlock after a whole save, reported as failed
    int secondNoticeFailed = 0;
    int inconsistentAfterSecond = 0;  // or an earlier message changed
    std::vector<std::string> notes;
};

}  // namespace

class JamFaultSweep : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot tamper with processes here";
        earlier_ = JamMessageBytes(EarlierBase());
        ASSERT_EQ(earlier_.size(), static_cast<size_t>(kEarlierMessages));
        ASSERT_TRUE(CheckJamBase(EarlierBase()).empty());
    }

    // The calls to fault: those of the save (from taking the lock to giving
    // it back), or every file call of the run for the full sweep.
    std::vector<TracedCall> Points(bool writeSideOnly) {
        Board board;
        LayOut(board, "John Doe");
        std::vector<TracedCall> calls = TraceRun(board, {}, kFileCalls);
        EXPECT_FALSE(calls.empty()) << "the run could not be traced";
        if (!FullFaultSweep() || writeSideOnly)
            calls = CallsBetween(calls, "NOTICES.JHR>, F_OFD_SETLK, {l_type=F_WRLCK", "F_UNLCK");
        return writeSideOnly ? CallsNamed(calls, kWriteSide) : calls;
    }

    // One fault, the checks, the second notice and its checks.
    void Sweep(Tally& tally, const TracedCall& call, const std::string& fault) {
        Board board;
        LayOut(board, "John Doe");
        const std::string base = board.root + "/JAM/NOTICES";
        board.wrapper = FaultAt(call, fault);
        RunResult run = board.Run({});
        board.wrapper.clear();
        const std::string where = FaultPlace(call, fault);
        ++tally.points;
        std::vector<std::string> problems = CheckJamBase(base);
        if (!problems.empty()) {
            ++tally.inconsistentAfterFault;
            tally.notes.push_back(where + "after the fault, " + problems[0]);
        }
        const size_t stored = JamMessageBytes(base).size();
        if (fault != "KILL") {
            // A console line that could not be written says neither.
            const bool saved = SaidSaved(run);
            const bool failed = run.output.find("Error saving message") != std::string::npos;
            const bool isStored = stored == earlier_.size() + 1;
            const bool wrong = (saved && !isStored) || (failed && isStored);
            const bool unlock = call.name == "fcntl" && call.line.find("F_UNLCK") != std::string::npos;
            if (wrong && unlock && failed) {
                ++tally.acceptedReport;
            } else if (wrong) {
                ++tally.wrongReport;
                tally.notes.push_back(where + (saved ? "said saved, not stored" : "said failed, yet stored") +
                                      ": " + call.line);
            }
        }

        // The second notice, on the same base.
        WriteNodeLog(board, 1, NormalCall("Mary Smith", {"Lost carrier"}));
        board.WriteLastCall({{"Mary Smith", ""}});
        RunResult second = board.Run({});
        const std::vector<std::string> after = JamMessageBytes(base);
        problems = CheckJamBase(base);
        if (!SaidSaved(second)) {
            ++tally.secondNoticeFailed;
            tally.notes.push_back(where + "second notice not saved");
        }
        bool intact = after.size() > earlier_.size();
        for (size_t i = 0; intact && i < earlier_.size(); ++i) intact = after[i] == earlier_[i];
        if (!intact) problems.push_back("an earlier message changed or is gone");
        // After it, the run may post the notice that the faulted run left.
        bool secondStored = false;
        for (size_t i = earlier_.size(); i < after.size(); ++i)
            secondStored = secondStored || after[i].find("Mary Smith") != std::string::npos;
        if (!secondStored) problems.push_back("the second notice is not among the new messages");
        if (!problems.empty()) {
            ++tally.inconsistentAfterSecond;
            tally.notes.push_back(where + "after the second notice, " + problems[0]);
        }
    }

    static void Report(const char* what, const Tally& tally) {
        std::printf("%s: %d points, %d inconsistent after the fault, %d wrong reports, %d failed unlocks "
                    "reported as failed, %d second notices failed, %d inconsistent after the second\n",
                    what, tally.points, tally.inconsistentAfterFault, tally.wrongReport, tally.acceptedReport,
                    tally.secondNoticeFailed, tally.inconsistentAfterSecond);
        for (const std::string& note : tally.notes) std::printf("  %s\n", note.c_str());
    }

    std::vector<std::string> earlier_;
};

TEST_F(JamFaultSweep, KillBeforeEachWriteOfTheSave) {
    const std::vector<TracedCall> points = Points(true);
    ASSERT_GE(points.size(), 5u);  // the lock, the appends, the counters, the unlock
    Tally tally;
    for (const TracedCall& call : points) Sweep(tally, call, "KILL");
    Report("kill sweep", tally);
    EXPECT_EQ(tally.secondNoticeFailed, 0);
    EXPECT_EQ(tally.inconsistentAfterSecond, 0);
}

// A signal that can be caught waits until the save is whole.
TEST_F(JamFaultSweep, TerminateDuringTheSaveWaitsForItsEnd) {
    Tally tally;
    for (const TracedCall& call : Points(true)) Sweep(tally, call, "TERM");
    Report("terminate sweep", tally);
    EXPECT_EQ(tally.inconsistentAfterFault, 0);
    EXPECT_EQ(tally.secondNoticeFailed, 0);
    EXPECT_EQ(tally.inconsistentAfterSecond, 0);
}

TEST_F(JamFaultSweep, OneFailedCallOfTheSave) {
    const std::vector<TracedCall> points = Points(false);
    ASSERT_GE(points.size(), 8u);
    Tally tally;
    for (const std::string& error : SweepErrors())
        for (const TracedCall& call : points) Sweep(tally, call, error);
    Report("injection sweep", tally);
    EXPECT_EQ(tally.inconsistentAfterFault, 0);
    EXPECT_EQ(tally.wrongReport, 0);
    EXPECT_EQ(tally.secondNoticeFailed, 0);
    EXPECT_EQ(tally.inconsistentAfterSecond, 0);
}

// What the save wrote to each file of the base is on the disk before the
// lock that guards it is given back.
TEST_F(JamFaultSweep, EveryFileWrittenIsFlushedBeforeTheUnlock) {
    Board board;
    LayOut(board, "John Doe");
    const std::vector<TracedCall> save =
        CallsBetween(TraceRun(board, {}, "write,ftruncate,fsync,fcntl"),
                     "NOTICES.JHR>, F_OFD_SETLK, {l_type=F_WRLCK", "F_UNLCK");
    ASSERT_FALSE(save.empty());
    EXPECT_NE(save.back().line.find("F_UNLCK"), std::string::npos);
    for (const char* extension : {".JDT>", ".JHR>", ".JDX>"}) {
        bool written = false, flushed = false;
        for (const TracedCall& call : save) {
            if (call.line.find(extension) == std::string::npos) continue;
            if (call.name == "write" || call.name == "ftruncate") written = true, flushed = false;
            if (call.name == "fsync") flushed = true;
        }
        EXPECT_TRUE(written) << extension;
        EXPECT_TRUE(flushed) << extension;
    }
}

// A base with no room left: the notice is reported as not saved, and the
// base is as it was.
TEST(JamBaseFull, NoticeIsReportedAsNotSaved) {
    Board board;
    LayOut(board, "John Doe");
    const std::string base = board.root + "/JAM/NOTICES";
    std::string info = board.Read("JAM/NOTICES.JHR");
    info.replace(12, 4, "\xFF\xFF\xFF\xFF");  // the active count at its end
    board.Write("JAM/NOTICES.JHR", info);
    const std::vector<std::string> before = JamMessageBytes(base);
    RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0);
    ExpectShownInOrder(run.output, {"!  Error saving message", "?  the base is full (pack it): " + base + ".JHR"});
    EXPECT_EQ(run.output.find(" Saved..."), std::string::npos) << run.output;
    EXPECT_TRUE(JamMessageBytes(base) == before);
    EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find("Error saving message"), std::string::npos);
}
