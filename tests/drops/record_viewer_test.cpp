// /VIEW on a terminal: the layout at its rows, columns and colours, the keys
// of the list, the mark and the count edit, checked on the emulated screen and
// in ZEMOT.USR; a node counting a drop while the viewer waits, and a purge
// while it shows the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "drops/record_file_locks.h"
#include "drops/record_viewer.h"
#include "drops/shared_record_file.h"
#include "runtime/run_state.h"
#include "support/board_logs.h"
#include "support/captured_stdout.h"
#include "support/screen_cells.h"
#include "support/terminal_session.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::vector<std::string> kNames = {"Alice Able", "Bob Baker", "Carl Cole", "Dora Dunn", "Bill Brown",
                                         "Eve Eden",   "Fred Fox",  "Gina Gold", "Hal Hill",  "Ivy Ince"};

constexpr uint8_t kCyan = 3, kWhite = 15, kLightCyan = 11, kBlinkingLightRed = 140;
constexpr uint8_t kHighlight = 0x30;  // black on cyan

// Waits until `check` holds on the screen, at most five seconds.
bool WaitForScreen(const TerminalSession& session, const std::function<bool(const ScreenCells&)>& check) {
    for (int waited = 0; waited < 5000; waited += 50) {
        if (check(ScreenCells(session.StyledScreen()))) return true;
        usleep(50000);
    }
    return false;
}

// The list line of the window (1 to 6) as the screen shows it.
std::string ListLine(const ScreenCells& cells, int line) { return cells.Text(16, 8 + line, 39); }

std::string Item(const std::string& name, int drops) {
    std::string text = " " + name;
    text.resize(30, ' ');
    text += std::to_string(drops);
    text.resize(39, ' ');
    return text;
}

}  // namespace

TEST(RecordViewer, ASessionOnTheScreenAndInTheFile) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    LayOutNormalBoard(board, {{"Alice Able", ""}, {"Zoe Zed", ""}}, {{"Alice Able", ""}}, {"MAXDROPS=3"});
    std::string file = UsrHeader();
    for (size_t i = 0; i < kNames.size(); ++i) file += UsrRecord(kNames[i], static_cast<uint16_t>(i + 1));
    board.Write("zemot/ZEMOT.USR", file);
    TerminalSession session(board, {"/VIEW"});

    // The layout, at its rows, columns and colours.
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (1 of 10)"; }))
        << session.Screen();
    {
        ScreenCells cells(session.StyledScreen());
        EXPECT_TRUE(cells.AllIn(17, 7, 16, kCyan));
        EXPECT_EQ(cells.Text(42, 7, 12), "Max Drops: 3");
        EXPECT_TRUE(cells.AllIn(42, 7, 12, kCyan));
        EXPECT_EQ(cells.At(15, 8).glyph, "\xE2\x94\x8C");   // the frame, columns 15 to 55, rows 8 to 15
        EXPECT_EQ(cells.At(55, 8).glyph, "\xE2\x94\x90");
        EXPECT_EQ(cells.At(15, 15).glyph, "\xE2\x94\x94");
        EXPECT_EQ(cells.At(55, 15).glyph, "\xE2\x94\x98");
        EXPECT_EQ(cells.At(15, 12).glyph, "\xE2\x94\x82");
        for (int line = 1; line <= 6; ++line) EXPECT_EQ(ListLine(cells, line), Item(kNames[line - 1], line));
        EXPECT_TRUE(cells.AllIn(16, 9, 39, kHighlight));
        EXPECT_TRUE(cells.AllIn(16, 10, 39, kCyan));
        EXPECT_EQ(cells.Text(17, 16, 9), "Status  :");
        EXPECT_TRUE(cells.AllIn(17, 16, 9, kCyan));
        EXPECT_EQ(cells.Text(27, 16, 6), "ACTIVE");
        EXPECT_TRUE(cells.AllIn(27, 16, 6, kWhite));
        EXPECT_EQ(cells.Text(17, 17, 24), "SpaceBar: Delete or Edit");
        EXPECT_EQ(cells.Text(17, 18, 19), "ESC     : Exit View");
    }

    // Scrolling: End shows the last six with the last highlighted; the
    // labels follow the highlighted record.
    session.SendNamedKey("End");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 17) == "Record (10 of 10)"; }))
        << session.Screen();
    {
        ScreenCells cells(session.StyledScreen());
        EXPECT_EQ(ListLine(cells, 1), Item("Bill Brown", 5));
        EXPECT_EQ(ListLine(cells, 6), Item("Ivy Ince", 10));
        EXPECT_TRUE(cells.AllIn(16, 14, 39, kHighlight));
    }
    session.SendNamedKey("Up");
    session.SendNamedKey("PageUp");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (3 of 10)"; }))
        << session.Screen();
    session.SendNamedKey("Home");
    session.SendNamedKey("Down");
    session.SendNamedKey("PageDown");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (8 of 10)"; }))
        << session.Screen();
    session.SendNamedKey("Left");
    session.SendNamedKey("Right");

    // The first letter jumps to the next item that begins with it, wrapping;
    // a letter no item begins with leaves the highlight.
    session.SendNamedKey("Home");
    session.SendKeys("b");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (2 of 10)"; }));
    session.SendKeys("B");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (5 of 10)"; }));
    session.SendKeys("zb");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (2 of 10)"; }))
        << session.Screen();

    // The space bar's prompt, its key letters in light cyan.
    session.SendKeys(" ");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) {
        return c.Text(17, 20, 47) == "<D>elete/Undelete or <E>dit Current Record? [ ]";
    })) << session.Screen();
    {
        ScreenCells cells(session.StyledScreen());
        EXPECT_EQ(cells.At(18, 20).attribute, kLightCyan);
        EXPECT_EQ(cells.At(39, 20).attribute, kLightCyan);
        EXPECT_EQ(cells.At(17, 20).attribute, kCyan);
    }
    // "d" marks Bob deleted: the status blinks light red, the prompt is gone.
    session.SendKeys("d");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(27, 16, 7) == "DELETED"; }))
        << session.Screen();
    {
        ScreenCells cells(session.StyledScreen());
        EXPECT_TRUE(cells.AllIn(27, 16, 7, kBlinkingLightRed));
        EXPECT_EQ(cells.Text(17, 20, 47), std::string(47, ' '));
    }
    EXPECT_TRUE(ReadUserDrops(board)[1].deleted);
    session.SendKeys(" D");  // and again: active
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(27, 16, 7) == "ACTIVE "; }));
    EXPECT_FALSE(ReadUserDrops(board)[1].deleted);
    session.SendKeys(" d");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(27, 16, 7) == "DELETED"; }));

    // A node counts a drop for Alice while the viewer waits for a key: it is
    // not kept waiting, and a mark made afterwards keeps its count.
    WriteNodeLog(board, 1, NormalCall("Alice Able", {"Lost carrier"}));
    RunResult node = board.Run({"/S"});
    EXPECT_EQ(node.exitCode, 0) << node.output;
    EXPECT_EQ(ReadUserDrops(board)[0].drops, 2);
    WriteNodeLog(board, 1, NormalCall("Zoe Zed", {"Lost carrier"}));
    EXPECT_EQ(board.Run({"/S"}).exitCode, 0);
    session.SendNamedKey("Home");
    session.SendKeys(" d");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) {
        return c.Text(17, 7, 16) == "Record (1 of 10)" && c.Text(27, 16, 7) == "DELETED";
    })) << session.Screen();

    // The count edit: "e", a new count, Enter; the list opens again at the
    // edited record and shows the count.
    session.SendKeys("f e");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 20, 11) == "New Count: "; }))
        << session.Screen();
    EXPECT_EQ(ScreenCells(session.StyledScreen()).Text(28, 20, 1), "0");
    session.SendKeys("42\r");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) {
        return c.Text(17, 7, 16) == "Record (7 of 10)" && Contains(c.Text(16, 14, 39), "42");
    })) << session.Screen();
    {
        ScreenCells cells(session.StyledScreen());
        EXPECT_EQ(ListLine(cells, 6), Item("Fred Fox", 42));
        EXPECT_TRUE(cells.AllIn(16, 14, 39, kHighlight));
        EXPECT_EQ(cells.Text(17, 20, 47), std::string(47, ' '));
    }
    // An entry abandoned with Esc changes nothing.
    session.SendKeys(" e9");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 20, 12) == "New Count: 9"; }));
    session.SendNamedKey("Escape");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 20, 11) != "New Count: "; }));
    // Enter without an edit opens the list again at the first record.
    session.SendKeys("\r");
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 16) == "Record (1 of 10)"; }))
        << session.Screen();

    session.SendNamedKey("Escape");
    EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();
    EXPECT_TRUE(session.WaitForText("\xE2\x96\xA0  Run -PURGE to remove any deleted users", 2000)) << session.Screen();
    const std::vector<std::string> rows = session.Rows();
    EXPECT_EQ(rows[4], "\xE2\x96\xA0  Run -PURGE to remove any deleted users");  // the working area was cleared

    const std::vector<UserDropRecord> users = ReadUserDrops(board);
    ASSERT_EQ(users.size(), 11u);
    EXPECT_EQ(users[0].drops, 2);
    EXPECT_TRUE(users[0].deleted);
    EXPECT_TRUE(users[1].deleted);
    EXPECT_EQ(users[6].drops, 42);
    EXPECT_FALSE(users[6].deleted);
    for (size_t i = 2; i < kNames.size(); ++i)
        if (i != 6) {
            EXPECT_EQ(users[i].drops, i + 1) << kNames[i];
        }
    EXPECT_EQ(users[10].name, "Zoe Zed");  // the node's new record, kept whole
    EXPECT_EQ(users[10].drops, 1);
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    EXPECT_TRUE(Contains(log, " : VIEW: Entered Record Maintainence\r\n")) << log;
    EXPECT_TRUE(Contains(log, " : EDIT DROP COUNT: Fred Fox\r\n")) << log;
    EXPECT_EQ(log.find("EDIT DROP COUNT"), log.rfind("EDIT DROP COUNT"));
}

// A node in the middle of counting a drop holds the drop file's lock, with
// the record it read: a mark made meanwhile waits for it and reads the record
// again, so that neither change is lost.
TEST(RecordViewer, AMarkWaitsForANodeThatIsChangingTheRecord) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    board.WriteConfig({});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Alice Able", 4) + UsrRecord("Bob Baker", 2));
    TerminalSession session(board, {"/VIEW"});
    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(17, 7, 15) == "Record (1 of 2)"; }))
        << session.Screen();

    const int node = open(board.Path("zemot/ZEMOT.USR").c_str(), O_RDWR);
    ASSERT_GE(node, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kRecordFileLockOffset;
    lock.l_len = kRecordFileLockLength;
    ASSERT_EQ(fcntl(node, F_OFD_SETLK, &lock), 0);
    unsigned char record[kUserDropRecordSize];
    ASSERT_EQ(pread(node, record, sizeof record, kUserDropRecordSize), static_cast<ssize_t>(sizeof record));
    session.SendKeys(" d");
    usleep(500000);  // the viewer has the key and wants the record
    record[kUserDropDropsOffset] = 5;
    ASSERT_EQ(pwrite(node, record, sizeof record, kUserDropRecordSize), static_cast<ssize_t>(sizeof record));
    lock.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(node, F_OFD_SETLK, &lock), 0);
    close(node);

    ASSERT_TRUE(WaitForScreen(session, [](const ScreenCells& c) { return c.Text(27, 16, 7) == "DELETED"; }))
        << session.Screen();
    const std::vector<UserDropRecord> users = ReadUserDrops(board);
    EXPECT_EQ(users[0].drops, 5);
    EXPECT_TRUE(users[0].deleted);
    session.SendNamedKey("Escape");
    EXPECT_EQ(session.WaitForExit(5000), 0);
}

TEST(RecordViewer, FilesItCannotShow) {
    Board board;
    board.WriteConfig({});
    RunResult run = board.Run({"/VIEW"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "!  User file not found to VIEW\n")) << run.output;
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.USR"));
    for (const std::string& bytes : {std::string(), UsrHeader()}) {
        board.Write("zemot/ZEMOT.USR", bytes);
        run = board.Run({"/VIEW"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.output, "!  User File is EMPTY....\n")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Run -PURGE"));
    }
}

TEST(RecordViewer, WithoutATerminalTheKeysEndWithTheirInput) {
    Board board;
    board.WriteConfig({});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Alice Able", 1) + UsrRecord("Bob Baker", 2));
    // Each byte is a key: "b" jumps to Bob, the space bar and "d" mark him;
    // then the input ends, and so does the run.
    RunResult run = board.Run({"/VIEW"}, "b d");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "ZEMOT done")) << run.output;
    const std::vector<UserDropRecord> users = ReadUserDrops(board);
    EXPECT_FALSE(users[0].deleted);
    EXPECT_TRUE(users[1].deleted);
    // That end closes the file held for the view, as the program for the
    // fault sweeps tells.
    board.binary = ZEMOT_FAULTS_BINARY;
    board.environment["ZEMOT_FAULT_COUNTS"] = board.root + "/.counts";
    run = board.Run({"/VIEW"}, "b d");
    EXPECT_TRUE(Contains(run.output, "ZEMOT done")) << run.output;
    EXPECT_TRUE(Contains(board.Read(".counts"), "exit 0\n")) << board.Read(".counts");
    EXPECT_FALSE(Contains(board.Read(".counts"), "left-open")) << board.Read(".counts");
}

TEST(RecordViewer, AListThatCannotBeShownEndsTheView) {
    ResetRunState();
    int shown = 0;
    StartCapturingStdout();
    RunViewerLoop([&](uint32_t start) -> int64_t {
        EXPECT_EQ(start, 1u);
        return ++shown == 1 ? 4 : -1;  // Enter once, then a window that cannot be made
    });
    const std::string output = CapturedStdout();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Contains(output, "!  Unable to show the user list\n")) << output;
}

// A purge while the viewer shows the file: the viewer still holds the old
// file, which the purge takes off. A mark or a count made after it reaches
// the new file, at the caller's new place; made before it, the purge takes
// it over. Either way no change is lost.
TEST(RecordViewer, ChangesMadeAcrossAPurgeReachTheNewFile) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    constexpr int kRounds = 8;
    int badRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Board board;
        board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS"});
        // Callers without drops before and after the two the sysop changes,
        // so that the purge moves them and takes a moment.
        std::string file = UsrHeader() + UsrRecord("Gone 1", 0) + UsrRecord("Gone 2", 0) + UsrRecord("Keep A", 3) +
                           UsrRecord("Keep B", 4);
        for (int i = 0; i < 50000; ++i) file += UsrRecord("Zed " + std::to_string(i), 0);
        board.Write("zemot/ZEMOT.USR", file);
        TerminalSession session(board, {"/VIEW"});
        ASSERT_TRUE(session.WaitForText("Record (1 of 50004)", 5000)) << session.Screen();

        pid_t purge = fork();
        if (purge == 0) ExecOnBoard(board, ZEMOT_BINARY, {"/PURGE", "/L"}, "/dev/null");
        usleep(static_cast<useconds_t>(round % 4) * 3000);
        // Keep A marked deleted, Keep B given 9 drops.
        session.SendKeys("K d");
        session.SendKeys("K e9");
        session.SendNamedKey("Enter");
        int status = 0;
        ASSERT_EQ(waitpid(purge, &status, 0), purge);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The count is logged once it is written.
        for (int waited = 0; waited < 5000 && !Contains(board.Read("zemot/ZEMOT.LOG"), "EDIT DROP COUNT: Keep B");
             waited += 20)
            usleep(20000);
        usleep(100000);  // the Esc must not be taken for the start of a sequence
        session.SendNamedKey("Escape");
        EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();

        int keepA = 0, keepB = 0;
        bool bad = false;
        for (const UserDropRecord& user : ReadUserDrops(board)) {
            if (user.name == "Keep A") {
                ++keepA;
                bad = bad || !user.deleted;
            }
            if (user.name == "Keep B") {
                ++keepB;
                bad = bad || user.drops != 9 || user.deleted;
            }
        }
        bad = bad || keepA > 1 || keepB != 1;
        badRounds += bad;
    }
    EXPECT_EQ(badRounds, 0) << "rounds in which a change of the viewer was lost";
    std::printf("%d of %d rounds lost a change of the viewer\n", badRounds, kRounds);
}
