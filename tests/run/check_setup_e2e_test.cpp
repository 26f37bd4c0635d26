// zemot --check on what a run would get wrong although every file is there:
// lines that set nothing or set a flag by accident, base types that are read
// as something else, the security change's user index, byte-range locks,
// macros in directive lines, directories that others can write, and the
// callers that /SCAN would treat now.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/board_logs.h"
#include "support/check_board.h"
#include "support/syscall_faults.h"

namespace fs = std::filesystem;

namespace {

std::string Rooted(std::string line, const Board& board) {
    for (size_t at; (at = line.find("ROOT")) != std::string::npos;) line.replace(at, 4, board.root);
    return line;
}

struct Case {
    const char* what;
    std::vector<std::string> config;  // lines after the good board's six
    std::function<void(Board&)> change;
    std::vector<std::string> present = {};  // ROOT stands for the board's directory
    std::vector<std::string> absent = {};   // texts that must not be shown
    int exitCode = 0;
};

void ExpectChecks(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutGoodBoard(board, c.config);
        if (c.change) c.change(board);
        const auto before = Snapshot(board);
        RunResult run = board.Run({"--check"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& line : c.present)
            EXPECT_NE(run.output.find(Shown(Rooted(line, board)) + "\n"), std::string::npos) << line << "\n" << run.output;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.output.find(Rooted(text, board)), std::string::npos) << text << "\n" << run.output;
        EXPECT_EQ(Snapshot(board), before);
    }
}

}  // namespace

TEST(CheckSetup, WhatARunWouldReadWronglyIsAProblem) {
    ExpectChecks({
        {"a typo of a keyword", {"MAXDROP=3"}, nullptr,
         {"!  line 7: MAXDROP=3  <- sets nothing: no keyword stands in it"}, {}, 1},
        {"a base type spelled out", {"USERBASETYPE=Hudson"}, nullptr,
         {"!  USERBASETYPE = Hudson is read as a Hudson base, board \"uds\" in the directory \"on001C:\\HUDSON\": "
          "write H (Hudson) or J (JAM)"},
         {"the users' message base ("}, 1},
        {"a lower-case h, which leaves the board out", {"USERBASETYPE=h"}, nullptr,
         {"!  USERBASETYPE = h is read as a Hudson base, board \"C:\\\" in the directory \"HUDSON\": "
          "write H (Hudson) or J (JAM)"},
         {}, 1},
        {"a base type of neither H nor J", {"SYSOPBASETYPE=Q"}, nullptr,
         {"!  SYSOPBASETYPE = Q is read as no kind of base, since its first letter is neither H nor J: "
          "write H (Hudson) or J (JAM)"},
         {}, 1},
        {"a lower-case j is JAM", {"SYSOPBASETYPE=j", "MAXDROPS=3"}, nullptr,
         {"+  the sysop's message base (jC:\\JAM\\SYSOP): ROOT/JAM/SYSOP.JHR - JAM base"}, {"SYSOPBASETYPE = j is read"}, 0},
    });
}

TEST(CheckSetup, WhatARunWouldDoUnaskedIsAWarningListedApart) {
    ExpectChecks({
        {"MAXDROPS left out", {}, nullptr,
         {"?  MAXDROPS is not set: /SCAN would lower every caller with one drop or more to DROPSEC 0"}},
        {"MAXDROPS set to 0 on purpose", {"MAXDROPS=0"}, nullptr, {}, {"MAXDROPS is not set"}},
        {"NET from inside a value", {"MAXDROPS=3", "NODE=2:250/3", "MAILPATH=C:\\FD\\NETMAIL"},
         [](Board& b) { fs::create_directories(b.Path("FD/NETMAIL")); },
         {"?  line 9: MAILPATH=C:\\FD\\NETMAIL sets MAILPATH and also NET, whose keyword stands inside its value: "
          "the notices become netmail and the reports go to MAILPATH"}},
        {"NET also on its own line", {"MAXDROPS=3", "NET", "NODE=2:250/3", "MAILPATH=C:\\FD\\NETMAIL"},
         [](Board& b) { fs::create_directories(b.Path("FD/NETMAIL")); }, {}, {"stands inside its value"}},
        {"a flag that a host path spells", {"MAXDROPS=3", "ZMTLOGFILE=/srv/zapmsg/ZEMOT.LOG"}, nullptr,
         {"?  line 8: ZMTLOGFILE=/srv/zapmsg/ZEMOT.LOG sets ZMTLOGFILE and also ZAPMSG, whose keyword stands inside "
          "its value: /Z first posts a report of the drops"}},
        {"the security change's user index is missing", {"MAXDROPS=3"}, nullptr,
         {"?  the user index of /SCAN's security change (C:\\HUDSON\\usersidx.bbs): ROOT/HUDSON/usersidx.bbs - "
          "missing"}},
        {"the security change's user index is there", {"MAXDROPS=3"},
         [](Board& b) { fs::copy_file(b.Path("msgbase/USERSIDX.BBS"), b.Path("HUDSON/usersidx.bbs")); },
         {"+  the user index of /SCAN's security change (C:\\HUDSON\\usersidx.bbs): ROOT/HUDSON/usersidx.bbs - ok"}},
        {"macros in directive lines", {"MAXDROPS=3"},
         [](Board& b) {
             b.Write("zemot/SECDOWN.2", "%SYour access to @B\r\nHello @F\r\n");
             b.Write("zemot/ZMTMSG.0", "Hi\n%tDear @N\n%O @X\n");
         },
         {"?  SECDOWN.2 line 1: %SYour access to @B  <- macros are never filled in on a %S line: the subject would "
          "read \"Your access to @B\"",
          "?  ZMTMSG.0 line 2: %tDear @N  <- macros are never filled in on a %T line: the recipient would read "
          "\"Dear @N\""},
         {"line 1: Hi", "Hello @F", "%O @X"}},
        {"a home that every account can write", {"MAXDROPS=3"},
         [](Board& b) { chmod(b.home.c_str(), 0777); },
         {"?  the home: ROOT/zemot/ - writable by every account (mode 0777): another account can plant links or "
          "files at the names a run writes"}},
        {"a base directory that every account can write", {"MAXDROPS=3"},
         [](Board& b) { chmod(b.Path("JAM").c_str(), 01777); },
         {"?  the sysop's message base: ROOT/JAM/ - writable by every account (mode 1777): another account can "
          "plant links or files at the names a run writes"},
         {"the home: "}},
    });
}

// The warnings stand in a list of their own after the files, and leave the
// status alone.
TEST(CheckSetup, WarningsComeAfterTheFilesAndKeepTheStatus) {
    Board board;
    LayOutGoodBoard(board);
    RunResult run = board.Run({"--check"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectShownInOrder(run.output, {"\xFE  The files a run needs", "+  the users' message base",
                                    "\xFE  Warnings: a run goes on, but perhaps not as you mean",
                                    "?  MAXDROPS is not set", "\xFE  A run would find everything it needs."});
}

// A file system without byte-range locks, as strace makes one: every lock
// the check tries fails as such a file system fails it.
TEST(CheckSetup, AFileSystemWithoutLocksIsNamed) {
    if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot tamper with system calls here";
    Board board;
    LayOutGoodBoard(board, {"MAXDROPS=3"});
    board.Write("zemot/ZEMOT.DAT", "");
    board.wrapper = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fcntl", "-e", "inject=fcntl:error=ENOLCK"};
    board.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under a tracer
    const RunResult run = board.Run({"--check"});
    // Nodes that run at once would race on such a file: a run would go
    // wrong, so it is a problem.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const char* file : {"zemot/ZEMOT.DAT", "HUDSON/MSGINFO.BBS", "JAM/SYSOP.JHR"}) {
        const size_t at = run.output.rfind(board.Path(file) + " - ");  // the file systems come last
        ASSERT_NE(at, std::string::npos) << file << "\n" << run.output;
        const size_t start = run.output.rfind('\n', at) + 1;
        const std::string line = run.output.substr(start, run.output.find('\n', at) - start);
        EXPECT_EQ(line.rfind("!  ", 0), 0u) << line;
        EXPECT_NE(line.find("the file system refuses its byte-range locks: DOS error 1"), std::string::npos) << line;
    }
}

// The dry run names the callers a /SCAN would treat now, and the scan that
// follows treats those and no others.
TEST(CheckSetup, TheDryRunNamesTheCallersTheScanTreats) {
    Board board;
    LayOutGoodBoard(board, {"USERMSGBASE=C:\\MSGBASE", "MAXDROPS=3", "DROPSEC=10"});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Mary Smith", 4) + UsrRecord("Bob Nobody", 9) +
                                       UsrRecord("Ann Few", 3) + UsrRecord("Zed\rEvil", 5));
    const auto before = Snapshot(board);
    RunResult check = board.Run({"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    ExpectShownInOrder(check.output, {"\xFE  What /SCAN would do now: callers with more than 3 drops get security 10",
                                      "+  Mary Smith: 4 drops, security 100 -> 10",
                                      "+  Bob Nobody: 9 drops, not in the user index, so no security change",
                                      "+  Zed Evil: 5 drops, not in the user index, so no security change"});
    EXPECT_EQ(check.output.find("Ann Few"), std::string::npos) << check.output;
    EXPECT_EQ(Snapshot(board), before);

    RunResult scan = board.Run({"/SCAN"});
    for (const char* name : {"Mary Smith", "Bob Nobody"})
        EXPECT_NE(scan.output.find(std::string("!  Dropping Security of: ") + name + "\n"), std::string::npos)
            << name << "\n" << scan.output;
    EXPECT_EQ(scan.output.find("Ann Few"), std::string::npos) << scan.output;
    EXPECT_EQ(board.Read("msgbase/USERS.BBS").substr(450, 2), std::string("\x0A\x00", 2));
}

// The dry run follows the scan's rules: it only lowers, never the sysop's
// account, and an empty name is nobody.
TEST(CheckSetup, TheDryRunKeepsWhatTheScanKeeps) {
    Board board;
    LayOutGoodBoard(board, {"USERMSGBASE=C:\\MSGBASE", "MAXDROPS=1", "DROPSEC=10", "SYSOPNAME=Sysop Person"});
    board.WriteUsers({{"Mary Smith", ""}, {"Low Level", "", 0, 5}, {"Sysop Person", "", 0, 255}}, "msgbase",
                     "msgbase/USERS.BBS");
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Mary Smith", 2) + UsrRecord("Low Level", 2) +
                                       UsrRecord("Sysop Person", 2) + UsrRecord("", 2));
    const RunResult check = board.Run({"--check"});
    ExpectShownInOrder(check.output, {"+  Mary Smith: 2 drops, security 100 -> 10",
                                      "+  Low Level: 2 drops, security 5 kept: not above 10",
                                      "+  Sysop Person: 2 drops, security 255 kept: the sysop's account",
                                      "+  : 2 drops, not in the user index, so no security change"});
}
