// The console as a sysop sees it in a terminal.
#include <gtest/gtest.h>

#include "support/board_fixture.h"
#include "support/terminal_session.h"

TEST(Terminal, BannerStaysAboveTheWindowAndAKeyEndsThePause) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;  // no ZEMOT.CFG: the run reports it and ends through the pause
    TerminalSession session(board, {"/P"});
    ASSERT_TRUE(session.WaitForText("Program paused (10 sec)  press any key to Exit...", 5000))
        << session.Screen();
    std::vector<std::string> rows = session.Rows();
    ASSERT_GE(rows.size(), 5u);
    // rfind with position 0 tests for a prefix, so whatever follows on the row does not matter.
    EXPECT_EQ(rows[0].rfind("ZEMOT - Zemotica - Version 1.05", 0), 0u) << session.Screen();
    EXPECT_EQ(rows[2].rfind("Compiled: 27-Jan-1996 at 09:38:14 am", 0), 0u);
    EXPECT_EQ(rows[3].rfind("\xC2\xAB\xE2\x94\x80\xE2\x94\x80\xE2\x95\x90", 0), 0u);
    EXPECT_EQ(rows[4].rfind("\xE2\x96\xA0  Reading ZEMOT Config: ", 0), 0u) << session.Screen();
    // The region is counted from 0, so "4,24" leaves rows[0] to rows[3], the banner, outside the
    // part that scrolls.
    EXPECT_EQ(session.ScrollRegion(), "4,24");  // the window: rows 5 to 25

    // Well before the ten seconds are over, one key ends the run.
    session.SendKeys("x");
    // Five seconds is less than the pause of ten, so a pause that merely ran out could not pass
    // for one ended by the key.
    EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();
    EXPECT_EQ(session.Screen().find("Program paused"), std::string::npos) << session.Screen();
    EXPECT_TRUE(session.ModeKeptAfterExit());
    // "0,24" is the whole screen of 25 rows: the window has been taken down.
    EXPECT_EQ(session.ScrollRegion(), "0,24");
}

TEST(Terminal, AnInterruptPutsTheTerminalBack) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    TerminalSession session(board, {"/P"});
    ASSERT_TRUE(session.WaitForText("Program paused", 5000)) << session.Screen();
    session.SendNamedKey("C-c");
    // A shell reports a program ended by a signal as 128 plus its number, here 130. An ordinary
    // exit from the pause would give 0.
    EXPECT_EQ(session.WaitForExit(5000), 128 + 2) << session.Screen();  // ended by SIGINT
    EXPECT_TRUE(session.ModeKeptAfterExit()) << "raw mode left behind";
    EXPECT_EQ(session.ScrollRegion(), "0,24");
}

TEST(Terminal, NoColorMeansNoWindowEither) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    board.environment["NO_COLOR"] = "";  // set, even empty
    TerminalSession session(board, {"/P"});
    ASSERT_TRUE(session.WaitForText("Program paused", 5000)) << session.Screen();
    // This is read while the pause is still on the screen, so it shows that no window was set, not
    // that one was removed at exit.
    EXPECT_EQ(session.ScrollRegion(), "0,24");
    session.SendKeys("x");
    EXPECT_EQ(session.WaitForExit(5000), 0);
    EXPECT_TRUE(session.ModeKeptAfterExit());
}

TEST(Terminal, WithoutAPauseTheRunEndsAtOnce) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    TerminalSession session(board, {});
    // No key is sent, so a run that paused for its ten seconds would outlast this wait and fail.
    EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();
}
