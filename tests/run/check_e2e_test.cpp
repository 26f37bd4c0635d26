// zemot --check through the program: what each configuration line set, the
// state of every file a run needs, the exit status, and that it writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/board_logs.h"
#include "support/check_board.h"
#include "support/hudson_reader.h"

namespace fs = std::filesystem;


// The snapshot is taken after the layout and before the run, so the comparison at the end sees
// what --check itself did to the board and nothing else.
TEST(Check, GoodBoardPassesAndNothingIsWritten) {
    Board board;
    LayOutGoodBoard(board);
    const auto before = Snapshot(board);
    RunResult run = board.Run({"--check"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The newline is part of what is searched for, so a line with extra text at its end does not
    // match. Each line is looked up on its own, which leaves their order unchecked. Where a path
    // appears twice, the DOS form stands in parentheses and the host path after the colon.
    for (const std::string& line : std::vector<std::string>{
             "   line 2: USERBASETYPE=H", "+     USERBASETYPE = H", "+  node 1",
          "+  CONFIG.RA names the log C:\\RA\\RA*N.LOG and the user index directory C:\\MSGBASE",
          "+  the node's log (C:\\RA\\RA1.LOG): " + board.root + "/ra/RA1.LOG - ok",
          "+  the users' message base (H001C:\\HUDSON): " + board.root + "/HUDSON/ - Hudson base, board 1",
          "+  the sysop's message base (JC:\\JAM\\SYSOP): " + board.root + "/JAM/SYSOP.JHR - JAM base",
          std::string("\xFE  A run would find everything it needs.")})
        EXPECT_NE(run.output.find(Shown(line) + "\n"), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("ZEMOT - Zemotica"), std::string::npos);  // no banner
    EXPECT_EQ(Snapshot(board), before);
}

// A "!" line goes with exit status 1. The first case has just "+" and "?" lines and expects 0: a
// setting that stays off for want of others is reported but does not fail the check.
TEST(Check, WhatIsWrongIsNamedAndTheStatusIsOne) {
    // `config` holds lines added to the good board's configuration, and `change` alters files or
    // the environment once the board is laid out; nullptr means no change.
    struct Case {
        const char* what;
        std::vector<std::string> config;
        std::function<void(Board&)> change;
        std::vector<std::string> lines;  // ROOT stands for the board's directory
        int exitCode = 1;
    };
    const Case cases[] = {
        {"a line that matches several keywords", {"SYSTEM=Planet Node BBS"}, nullptr,
         {"+     SYSTEM = Planet Node BBS", "+     NODE = Planet Node BBS", "+     NET = on",
          "?  NET is off: it needs NODE and MAILPATH as well"},
         0},
        {"a line that sets nothing", {"HELLO=world"}, nullptr, {"!  line 7: HELLO=world  <- sets nothing: no keyword stands in it"}},
        {"no RA", {}, [](Board& b) { b.environment.erase("RA"); }, {"!  RA is not set: a run stops at once"}},
        {"a Hudson base with some of its files", {},
         [](Board& b) { fs::remove(b.Path("HUDSON/MSGTXT.BBS")); },
         {"!  the users' message base (H001C:\\HUDSON): ROOT/HUDSON/ - a Hudson base with some of its files; "
          "missing MSGTXT.BBS"}},
        {"a board outside 1 to 200", {"USERBOARD=300"}, nullptr,
         {"!  the users' message base (H300C:\\HUDSON): ROOT/HUDSON/ - board 300 is outside 1 to 200"}},
        {"a JAM base that does not exist", {"SYSOPMSGBASE=C:\\JAM\\NONE"}, nullptr,
         {"!  the sysop's message base (JC:\\JAM\\NONE): ROOT/JAM/NONE.JHR - no JAM base (its .JHR file does not "
          "exist)"}},
        {"a drive letter without its variable", {"USERFILE=Q:\\RA\\USERS.BBS"}, nullptr,
         {"!  USERS.BBS: Q:\\RA\\USERS.BBS - drive Q: has no ZEMOT_DRIVE_Q"}},
        {"a missing CONFIG.RA", {}, [](Board& b) { fs::remove(b.Path("ra/CONFIG.RA")); },
         {"!  CONFIG.RA (ROOT/ra\\CONFIG.RA): ROOT/ra/CONFIG.RA - missing"}},
        {"an unreadable user file", {}, [](Board& b) {
             // A directory under the file's name cannot be read as a file even by root, whom
             // permission bits would not stop. The file has to go first, or the directory could
             // not be made.
             fs::remove(b.Path("msgbase/USERS.BBS"));
             fs::create_directory(b.Path("msgbase/USERS.BBS"));
         },
         {"!  USERS.BBS (C:\\MSGBASE\\USERS.BBS): ROOT/msgbase/USERS.BBS - a directory, not a file"}},
        {"a missing template", {}, [](Board& b) { fs::remove(b.Path("zemot/ZMTMSG.0")); },
         {"!  ZMTMSG.0, the carrier drop notice: ROOT/zemot/ZMTMSG.0 - missing"}},
        {"a missing netmail directory", {"NET", "NODE=2:250/3", "MAILPATH=C:\\NETMAIL"}, nullptr,
         {"!  MAILPATH, the netmail directory (FC:\\NETMAIL): ROOT/NETMAIL/ - the netmail directory does not exist"}},
        {"a missing screen directory", {"DOSCREEN", "SCREENFILE=C:\\TEXT\\DROPS"}, nullptr,
         {"!  the directory of the screen file C:\\TEXT\\DROPS (C:\\TEXT\\): ROOT/TEXT/ - missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutGoodBoard(board, c.config);
        if (c.change) c.change(board);
        RunResult run = board.Run({"--check"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // The line is taken by value because the replacement below changes it.
        for (std::string line : c.lines) {
            // The search starts again from the front until no ROOT is left, so a line with two of
            // them, such as the one for CONFIG.RA, gets both filled in. The loop ends only if
            // board.root does not itself contain "ROOT".
            for (size_t at; (at = line.find("ROOT")) != std::string::npos;) line.replace(at, 4, board.root);
            EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
        }
    }
}

TEST(Check, OtherConfigurationByC) {
    Board board;
    LayOutGoodBoard(board);
    // The good board's own users' base is H001C:\HUDSON, so a JAM base in the output proves that
    // this file's settings were used.
    board.Write("other.cfg", "USERFILE=C:\\MSGBASE\\USERS.BBS\nUSERBASETYPE=J\nUSERMSGBASE=C:\\JAM\\SYSOP\n");
    // The path follows /C directly, without a space, and is a host path rather than a DOS one.
    RunResult run = board.Run({"--check", "/C" + board.Path("other.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(Shown("\xFE  Configuration " + board.Path("other.cfg"))), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("+  the users' message base (JC:\\JAM\\SYSOP)"), std::string::npos) << run.output;
}

// A one-digit sysop board is the board the reports are posted to, 002.
TEST(Check, AOneDigitSysopBoardIsTheBoardTheReportsGoTo) {
    Board board;
    // These lines replace the good board's JAM base for the sysop with a Hudson one. The name of a
    // Hudson base is the letter H, the board in three digits and the path, so board 2 must come
    // out as H002C:\HUDSON; a JAM name has no board number.
    LayOutGoodBoard(board, {"SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\HUDSON"});
    RunResult run = board.Run({"--check"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string line =
        "+  the sysop's message base (H002C:\\HUDSON): " + board.root + "/HUDSON/ - Hudson base, board 2";
    EXPECT_NE(run.output.find(Shown(line) + "\n"), std::string::npos) << run.output;
}
