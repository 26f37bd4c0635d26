// Text that comes from callers reaches the sysop's terminal as text only.
#include <gtest/gtest.h>

#include "support/board_logs.h"
#include "support/screen_cells.h"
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

namespace {

bool AnyRowBeginsWith(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.rfind(text, 0) == 0) return true;
    return false;
}

}  // namespace

// CR, LF, BS, BEL and NUL act in the program's own text; in a caller's name
// each is its glyph, in every mode that shows a name: a CR that would have
// put "No dropped carrier..." over the caller's line shows as ♪ instead.
TEST(CallerText, ControlBytesOfANameAreGlyphsInEveryMode) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string name;
        std::string shown;    // UTF-8, as the row holds it
        std::string notShown;  // a row that the name must not have made
    };
    const Case cases[] = {
        {"CR in the logged name", {}, "Eve\r\xFE  No dropped carrier...",
         "User => Eve\xE2\x99\xAA\xE2\x96\xA0  No dropped carrier...", "\xE2\x96\xA0  No dropped carrier..."},
        {"BS and BEL in the logged name", {}, "Eve\b\b\b\aBob",
         "User => Eve\xE2\x97\x98\xE2\x97\x98\xE2\x97\x98\xE2\x80\xA2" "Bob", "\xE2\x96\xA0  User => Bob"},
        {"LF in a name of the scan", {"/SCAN"}, "Eve\nSecond line",
         "!  Dropping Security of: Eve\xE2\x97\x99Second line", "Second line"},
        {"NUL and CR in a name of the scan", {"/SCAN"}, std::string("Eve\0Eve\rX", 9),
         "!  Dropping Security of: Eve Eve\xE2\x99\xAAX", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        const bool logged = c.arguments.empty();
        LayOutNormalBoard(board, {{logged ? c.name : "Mary Smith", ""}}, {}, {"MAXDROPS=3", "DOSCREEN"});
        WriteNodeLog(board, 1, NormalCall(logged ? c.name : "Mary Smith", {"Lost carrier"}));
        board.Write("zemot/ZMTMSG.0", "Hello\r\n");
        board.Write("zemot/SECDOWN.0", "Hello\r\n");
        board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord(c.name, 5));
        TerminalSession session(board, c.arguments);
        ASSERT_EQ(session.WaitForExit(5000), 0) << session.Screen();
        const std::vector<std::string> rows = session.Rows();
        EXPECT_NE(session.Screen().find(c.shown), std::string::npos) << session.Screen();
        EXPECT_FALSE(AnyRowBeginsWith(rows, c.notShown)) << session.Screen();
    }
}

// The record viewer's list shows a name's control bytes as glyphs, and its
// frame stays whole.
TEST(CallerText, TheViewersListShowsControlBytesAsGlyphs) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    LayOutNormalBoard(board, {}, {}, {"MAXDROPS=3"});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Eve\rBob\b\n", 5) + UsrRecord("Zoe Zed", 1));
    TerminalSession session(board, {"/VIEW"});
    ASSERT_TRUE(session.WaitForText("Record (1 of 2)", 5000)) << session.Screen();
    const ScreenCells cells(session.StyledScreen());
    EXPECT_EQ(cells.Text(16, 9, 39), " Eve\xE2\x99\xAA" "Bob\xE2\x97\x98\xE2\x97\x99" + std::string(20, ' ') + "5" +
                                         std::string(8, ' '))
        << session.Screen();
    EXPECT_EQ(cells.At(55, 9).glyph, "\xE2\x94\x82");  // the frame's right side
    EXPECT_EQ(cells.Text(16, 10, 8), " Zoe Zed");
    session.SendNamedKey("Escape");
    EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();
}
