// /PURGE through the program: the records it keeps, the header, the marks,
// a leftover ZMTUSR.$$$, and nodes that count drops while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_swap.h"
#include "support/board_logs.h"
#include "support/scratch_directory.h"
#include "support/status_test.h"
#include "support/syscall_faults.h"
#include "support/terminal_session.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void LayOutPurgeBoard(Board& board) { board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS"}); }

const std::string kMark = "\xE2\x88\x99";  // the progress mark as the console shows it

std::string Marks(int count) {
    std::string marks;
    for (int i = 0; i < count; ++i) marks += kMark;
    return marks;
}

}  // namespace

TEST(Purge, KeepsTheHeaderAndTheCallersWithDrops) {
    const std::string oddHeader = std::string("\x05Other") + std::string(30, '\x7F') + "\x01\x02\x03";
    struct Case {
        const char* what;
        std::string before, after;
        int removed;
    };
    const Case cases[] = {
        {"only the header", UsrHeader(), UsrHeader(), 0},
        {"no drops and deleted go, one drop stays",
         UsrHeader() + UsrRecord("A", 0) + UsrRecord("B", 12, true) + UsrRecord("C", 1),
         UsrHeader() + UsrRecord("C", 1), 2},
        {"order kept, indices close up",
         UsrHeader() + UsrRecord("A", 3) + UsrRecord("B", 0) + UsrRecord("C", 65535) + UsrRecord("D", 0, true) +
             UsrRecord("E", 2),
         UsrHeader() + UsrRecord("A", 3) + UsrRecord("C", 65535) + UsrRecord("E", 2), 2},
        {"the header byte for byte", oddHeader + UsrRecord("A", 0), oddHeader, 1},
        {"a torn last record is no record", UsrHeader() + UsrRecord("A", 1) + UsrRecord("B", 1).substr(0, 20),
         UsrHeader() + UsrRecord("A", 1), 0},
        {"a file without a header gets one", "", UsrHeader(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutPurgeBoard(board);
        board.Write("zemot/ZEMOT.USR", c.before);
        RunResult run = board.Run({"/PURGE"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), c.after);
        EXPECT_FALSE(board.Exists("zemot/ZMTUSR.$$$"));
        const std::string count = std::to_string(c.removed);
        EXPECT_TRUE(Contains(run.output, Shown("\xFE  User File Purged....\n\xFE  Removed " + count + " records.\n")))
            << run.output;
        EXPECT_TRUE(Contains(board.Read("zemot/ZEMOT.LOG"), " : PURGE: Removed " + count + " record(s)\r\n"));
        // A second purge removes nothing and leaves the same file.
        run = board.Run({"/PURGE"});
        EXPECT_TRUE(Contains(run.output, Shown("\xFE  Removed 0 records.\n"))) << run.output;
        EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), c.after);
        EXPECT_EQ(EntriesOf(board.home), (std::set<std::string>{"ZEMOT.CFG", "ZEMOT.LOG", "ZEMOT.USR"}));
    }
}

TEST(Purge, MarksRunAlongOneLine) {
    Board board;
    LayOutPurgeBoard(board);
    std::string file = UsrHeader();
    for (int i = 0; i < 20; ++i) file += UsrRecord("Caller " + std::to_string(i), 1);
    board.Write("zemot/ZEMOT.USR", file);
    RunResult run = board.Run({"/PURGE"});
    // Two marks for the header, one per caller, one for the end: 23, the
    // line begun again after the 15th; then the last mark and the line end.
    EXPECT_TRUE(Contains(run.output, Shown("\xFE  Purging User File: " + board.home + "/ZEMOT.USR\n") + Marks(15) +
                                         "\r" + Marks(8) + Marks(1) + "\n" + Shown("\xFE  User File Purged....\n")))
        << run.output;
}

TEST(Purge, OnATerminalTheMarksStandOnOneLine) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    LayOutPurgeBoard(board);
    std::string file = UsrHeader();
    for (int i = 0; i < 20; ++i) file += UsrRecord("Caller " + std::to_string(i), 1);
    board.Write("zemot/ZEMOT.USR", file);
    TerminalSession session(board, {"/PURGE"});
    ASSERT_EQ(session.WaitForExit(5000), 0) << session.Screen();
    const std::vector<std::string> rows = session.Rows();
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[5], Shown("\xFE  Purging User File: " + board.home + "/ZEMOT.USR")) << session.Screen();
    EXPECT_EQ(rows[6], Marks(9));  // 23 marks, the line begun again after 15, then the last one
    EXPECT_EQ(rows[7], Shown("\xFE  User File Purged...."));
    EXPECT_EQ(rows[8], Shown("\xFE  Removed 0 records."));
}

TEST(Purge, WithoutAFileOrWithALeftoverCopy) {
    Board board;
    LayOutPurgeBoard(board);
    RunResult run = board.Run({"/PURGE"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "!  No User File to purge...\n")) << run.output;
    EXPECT_TRUE(Contains(board.Read("zemot/ZEMOT.LOG"),
                         " : PURGE Error: " + board.home + "/ZEMOT.USR Not Found!\r\n"));
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.USR"));
    EXPECT_FALSE(board.Exists("zemot/ZMTUSR.$$$"));

    // A purge cut off earlier left its copy: the next one is refused as a
    // failed file operation, and both files stay as they are.
    const std::string users = UsrHeader() + UsrRecord("A", 0) + UsrRecord("B", 2);
    const std::string leftover = UsrHeader() + UsrRecord("Old", 7);
    board.Write("zemot/ZEMOT.USR", users);
    board.Write("zemot/ZMTUSR.$$$", leftover);
    run = board.Run({"/PURGE"});
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_TRUE(Contains(run.output, "ZEMOT.USR")) << run.output;
    EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), users);
    EXPECT_EQ(board.Read("zemot/ZMTUSR.$$$"), leftover);
    EXPECT_FALSE(Contains(run.output, "User File Purged"));

    // A purge cut off just after it gave ZEMOT.USR its second name: that
    // name goes, and the purge runs.
    fs::remove(board.Path("zemot/ZMTUSR.$$$"));
    fs::create_hard_link(board.Path("zemot/ZEMOT.USR"), board.Path("zemot/ZMTUSR.$$$"));
    run = board.Run({"/PURGE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Removed 1 records.")) << run.output;
    EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), UsrHeader() + UsrRecord("B", 2));
    EXPECT_FALSE(board.Exists("zemot/ZMTUSR.$$$"));
}

namespace {

// Starts build/zemot (or `binary`) on the board, its output into `output`.
pid_t StartRun(const Board& board, const std::vector<std::string>& arguments,
               const std::string& binary = ZEMOT_BINARY, const std::string& output = "/dev/null", int task = 0) {
    pid_t child = fork();
    if (child == 0) ExecOnBoard(board, binary, arguments, output, task);
    return child;
}

int ExitCodeOf(pid_t child, bool wait = true) {
    int status = 0;
    if (waitpid(child, &status, wait ? 0 : WNOHANG) == 0) return -2;  // still running
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A purge cut off just before any step that changes the names, or run to
// its end: a node that held ZEMOT.USR open all the while is told rightly
// whether the name still leads to its file (on local disk its link count
// tells, so no step may leave the old file under ZMTUSR.$$$ alone).
TEST(Purge, ANodeHoldingTheOldFileIsToldWhetherTheNameStillLeadsToIt) {
    if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot inject faults here";
    const std::string users = UsrHeader() + UsrRecord("A", 0) + UsrRecord("B", 2);
    Board twin;
    LayOutPurgeBoard(twin);
    twin.Write("zemot/ZEMOT.USR", users);
    std::vector<TracedCall> steps;
    for (const TracedCall& call : TraceRun(twin, {"/PURGE"}, "linkat,unlinkat,renameat,renameat2"))
        if (call.line.find("ZMTUSR.$$$") != std::string::npos || call.line.find("ZEMOT.USR") != std::string::npos)
            steps.push_back(call);
    ASSERT_GE(steps.size(), 3u);
    for (size_t step = 0; step <= steps.size(); ++step) {
        const bool toTheEnd = step == steps.size();
        SCOPED_TRACE(toTheEnd ? std::string("run to its end") : FaultPlace(steps[step], "KILL") + steps[step].line);
        Board board;
        LayOutPurgeBoard(board);
        board.Write("zemot/ZEMOT.USR", users);
        const std::string path = board.home + "/ZEMOT.USR";
        platform::File held;
        ASSERT_EQ(platform::OpenFile(held, path, platform::OpenMode::ReadWrite), 0);
        if (!toTheEnd) board.wrapper = FaultAt(steps[step], "KILL");
        board.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under a tracer
        board.Run({"/PURGE"});
        struct stat opened, named;
        ASSERT_EQ(fstat(held.handle, &opened), 0);
        const bool leads = stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino;
        if (toTheEnd) {
            EXPECT_FALSE(leads);
        }
        EXPECT_EQ(platform::NameStillOpensFile(held, path), leads);
        platform::CloseFile(held).Ignore();
    }
}

TEST(Purge, AFailureBeforeTheSwapLeavesTheFileAsItWas) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    Board board;
    LayOutPurgeBoard(board);
    const std::string users = UsrHeader() + UsrRecord("A", 0) + UsrRecord("B", 2);
    board.Write("zemot/ZEMOT.USR", users);
    // The activity log is there already, so the purge's new file makes the
    // run's only fsync; it cannot be flushed to the disk.
    board.Write("zemot/ZEMOT.LOG", "");
    const std::string output = board.root + "/.strace-run";
    board.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under ptrace
    const int exitCode = ExitCodeOf(StartRun(board, {"-f", "-o", "/dev/null", "-e", "inject=fsync:error=EIO",
                                                     ZEMOT_BINARY, "/PURGE"},
                                             "/usr/bin/strace", output));
    const std::string shown = board.Read(".strace-run");
    EXPECT_EQ(exitCode, 101) << shown;
    EXPECT_TRUE(Contains(shown, "flushing")) << shown;
    EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), users);
    EXPECT_EQ(EntriesOf(board.home), (std::set<std::string>{"ZEMOT.CFG", "ZEMOT.LOG", "ZEMOT.USR"}));
    // So the next purge is not refused.
    EXPECT_EQ(board.Run({"/PURGE"}).exitCode, 0);
    EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), UsrHeader() + UsrRecord("B", 2));
}

// Nodes count drops of one caller all through purges of a large file: every
// drop is in the purged file or counted after it.
TEST(Purge, NodesCountingDropsMeanwhileLoseNone) {
    Board board;
    LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", ""}});
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    std::string file = UsrHeader();
    for (int i = 0; i < 100000; ++i) file += UsrRecord("Caller " + std::to_string(i), i % 2 ? 1 : 0);
    file += UsrRecord("John Doe ", 5);
    board.Write("zemot/ZEMOT.USR", file);

    int counted = 0, purges = 0, overlapping = 0;
    for (int round = 0; round < 8; ++round) {
        pid_t purge = StartRun(board, {"/PURGE", "/L"});
        ++purges;
        for (;;) {
            const int purgeExit = ExitCodeOf(purge, false);
            if (purgeExit != -2) {
                EXPECT_EQ(purgeExit, 0);
                break;
            }
            // Started while the purge runs, each on a new call of its node.
            std::vector<pid_t> nodes;
            for (int task = 1; task <= 3; ++task) {
                AppendNodeLog(board, task, NormalCall("John Doe", {"Lost carrier"}));
                nodes.push_back(StartRun(board, {"/L", "/S"}, ZEMOT_BINARY, "/dev/null", task));
            }
            overlapping += 3;
            for (pid_t node : nodes) {
                EXPECT_EQ(ExitCodeOf(node), 0);
                ++counted;
            }
        }
    }
    EXPECT_GT(overlapping, 0) << "no node ran during a purge";
    std::vector<UserDropRecord> users = ReadUserDrops(board);
    ASSERT_FALSE(users.empty());
    EXPECT_EQ(users.back().name, "John Doe ");
    EXPECT_EQ(users.back().drops, 5 + counted) << purges << " purges, " << overlapping << " node runs during them";
    EXPECT_EQ(users.size(), 50001u);
    EXPECT_FALSE(board.Exists("zemot/ZMTUSR.$$$"));
}
