// Text that comes from callers reaches the sysop's terminal as text only.
#include <gtest/gtest.h>

#include "support/board_logs.h"
#include "support/terminal_session.h"

TEST(CallerText, EscapeSequencesInALoggedNameAreShownNotObeyed) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    LayOutNormalBoard(board, {{"John Doe", "JD"}}, {{"John Doe", "JD"}});
    // A window title (OSC 2, ended by BEL), a screen clear and a clipboard
    // write (OSC 52), all inside the name that the board logged.
    const std::string evil = "Evil\x1b]2;PWNED\x07\x1b[2J\x1b]52;c;cHduZWQ=\x07Name";
    WriteNodeLog(board, 1, NormalCall(evil, {"Lost carrier"}));
    TerminalSession session(board, {});
    ASSERT_EQ(session.WaitForExit(5000), 0) << session.Screen();
    const std::string screen = session.Screen();
    // The banner was not cleared away.
    EXPECT_EQ(screen.rfind("ZEMOT - Zemotica - Version 1.05", 0), 0u) << screen;
    // ESC shows as its CP437 glyph (U+2190), the rest of each sequence as text.
    EXPECT_NE(screen.find("\xE2\x86\x90]2;PWNED"), std::string::npos) << screen;
    // BEL shows as its glyph (U+2022) as well: in a caller's text it never acts.
    EXPECT_NE(screen.find("\xE2\x80\xA2\xE2\x86\x90[2J\xE2\x86\x90]52;c;cHduZWQ=\xE2\x80\xA2Name  NOT IN USER FILE!"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("User => Evil\xE2\x86\x90]2;PWNED"), std::string::npos) << screen;
    EXPECT_NE(session.PaneTitle(), "PWNED");
}
