// The help: ZEMOT.HLP line by line, the menu and its pages on a terminal,
// and the --help and --version a Linux user types.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/board_fixture.h"
#include "support/scratch_directory.h"
#include "support/terminal_session.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every line of ZEMOT.HLP in file order: startup commands, configuration keywords, message macros
// and the closing line. The comparison is byte for byte, so spelling, leading blanks and the
// trailing blanks of a few lines are part of what is expected. The pages on the terminal are
// worded apart from this in places, so a change here does not carry over to the rows expected in
// the menu test.
const std::vector<std::string> kHelpFileLines = {
    " ZEMOT Startup Commands:",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "Switches must be preceeded by a minus (-), or a slash (/)",
    "and seperated by one or more spaces.",
    "",
    "/P :  Pause for 10 seconds after run. Any key clears pause.",
    "/S :  Disable creation/update of Screen Files.",
    "/Z :  Erase the ZEMOT.DAT file in the EXE directory.",
    "      If configured to do so, will first post a message to Sysop",
    "      listing Dropped Calls in the data file.",
    "/N :  Create new, empty screen files.",
    "/C :  Alternate config file, supply FULL pathname of an alternate",
    "      config file, IMMEDIATLY following the \"C\", no spaces!",
    "      If used, this should be the FIRST command, default is ZEMOT.CFG",
    "      in the programs directory.",
    "/SCAN:",
    "      Scan ZEMOT USer File for callers who have passed the Drop Limit",
    "      Lower their Security and Send message.",
    "      Must be ONLY command given, no others will be run.",
    "",
    "/PURGE:",
    "      Check ZEMOT User File, and remove any user with ZERO drops,",
    "      or marked DELETED with the View module.",
    "      Run this occasionaly to keep file size down.",
    "      No other commands will be run.",
    "",
    "/VIEW :",
    "      Allows you to view the users currently in the ZEMOT.USR file,",
    "      and optionaly mark them to be removed from the file. You can",
    "      also edit the users drop count.",
    "",
    "/HELPTXT ",
    " Creates ZEMOT.HLP in current directory, a printable version of this",
    " online help.",
    "",
    " ZEMOT  Configuration Keywords",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "UserMsgBase   : Path to HUD/JAM message base AND user index file",
    "UserBaseType  : Type of above msgbase, H or J",
    "UserBoard     : Board number, zero padded to three digits",
    "UserFile      : Points DIRECTLY to your RA USERS.BBS",
    "SysopName     : Name to use for Sysop",
    "UsePrgName    : If defined, message will be from Program Name, else Sysop Name",
    "UseHandle     : Write users Handle for messages, reports, screens",
    "BadNameMask   : Supply more characters to scan for to detect Bad Connection",
    "System        : Name of your BBS",
    "NoDrop        : Up to 10 seperate NoDrop, string to clear Dropped flag",
    "ZMTLogFile    : Log file for ZEMOT to create/maintain",
    "RALogFile     : Will read THIS log, regardless of %TASK% or %NODE% settings.",
    "ExpandedLog   : Tell ZEMOT you use the EXPANDED RA.LOG format",
    "CopyColumn    : Column position to start parsing User Name",
    "DoScreen      : Tells ZEMOT to create/update BBS screen display files",
    "ScreenFile    : Name(s) or display file(s) to create/update",
    "ZapMsg        : Create a Sysop Report when Data file Zapped",
    "MaxDrops      : Maximum Drops a caller is allowed",
    "DropSec       : New security level if user has passed MaxDrops",
    "ClipLogo      : Do not add Created By text to messages/reports",
    "Net           : Write Sysop Report as Netmail",
    "Node          : Your netmail addresse",
    "MailPath      : Where the netmail report should be written (*.MSG)",
    "SysopMsgBase  : MsgBase path for report if not going to Netmail",
    "SysopMsgBoard : Message Board for Sysop Report",
    "SysopBaseType : H or J - for Hudson or JAM",
    "",
    " ZEMOT Message Macros",
    "~~~~~~~~~~~~~~~~~~~~~~",
    "If you need to use @ in text, do it like: @@ ",
    "",
    "          ----ZMTMSG.* Macros----------",
    "          @F : User's First Name",
    "          @L : User's Last Name",
    "          @N : User's Full Name",
    "          @B : BBS System Name",
    "          @S : Sysop Name",
    "          @T : Time of Drop",
    "          @D : Date of Drop",
    "          ----DROP.RPT Macros-----------",
    "          @U : User Name (only valid here)",
    "          ----SECDOWN.* Macros----------",
    "          @M : Configured Maximum Drops Allowed",
    "          @! : Configured Security to be Set",
    "          @C : Total Drops for user",
    "",
    "<eof> ZEMOT.HLP",
};

// Each line ends in CR LF, the last one too, so a file without the final line end fails the
// comparison. Both ways of writing the file, the /HLPTEXT switch and the W item of the menu, are
// held to these same bytes.
std::string HelpFileBytes() {
    std::string bytes;
    for (const std::string& line : kHelpFileLines) bytes += line + "\r\n";
    return bytes;
}

// The row (from 0) of the screen that begins with `text`, or -1.
int RowBeginningWith(const std::vector<std::string>& rows, const std::string& text) {
    // rfind with position 0 can match only at the start of the row, so text further right does not
    // count. The search runs from the top and returns the first such row; callers use -1 to check
    // that a prompt has gone.
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row].rfind(text, 0) == 0) return static_cast<int>(row);
    return -1;
}

}  // namespace

// The program runs with work/ as its current directory while its own files are in zemot/. The test
// looks in both, because a help file written beside the program would be in the wrong place even
// with the right contents.
TEST(HelpFile, IsWrittenLineByLineInTheCurrentDirectory) {
    Board board;
    board.WriteConfig({"SYSOPNAME=Ann Smith"});
    RunResult run = board.Run({"/HLPTEXT"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "!  Creating Help Text File ZEMOT.HLP in current directory...\n")) << run.output;
    EXPECT_EQ(board.Read("work/ZEMOT.HLP"), HelpFileBytes());
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.HLP"));
    // An older, longer file is replaced whole.
    board.Write("work/ZEMOT.HLP", std::string(20000, 'x'));
    // The 20000 bytes put there are far more than the help text, so a writer that did not truncate
    // the file would leave a tail of x and fail the next comparison.
    board.Run({"/HLPTEXT"});
    EXPECT_EQ(board.Read("work/ZEMOT.HLP"), HelpFileBytes());
}

TEST(HelpFile, ACurrentDirectoryThatCannotTakeItEndsTheRunWithTheError) {
    Board board;
    board.WriteConfig({});
    // Opening a directory for writing fails even for root, so this error does not depend on the
    // rights of whoever runs the tests. The run must end with exit code 5 and name the file in its
    // output.
    std::filesystem::create_directory(board.Path("work/ZEMOT.HLP"));  // a directory in its place
    RunResult run = board.Run({"/HLPTEXT"});
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_TRUE(Contains(run.output, "ZEMOT.HLP")) << run.output;
}

// Drives the menu as a user would, key by key on a real terminal. Each key is sent only after the
// prompt it answers has been seen, and the rows are fetched again after each wait, since they are
// a copy of the screen at that moment. Rows count from 0.
TEST(HelpMenu, PagesPausesAndTheHelpFileOnATerminal) {
    if (!TerminalSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Board board;
    // The prompt greets the sysop by the part of the name before the space, so "Zed Sysop" gives
    // "Your Choice Zed :", the text the waits below look for.
    board.WriteConfig({"SYSOPNAME=Zed Sysop"});
    TerminalSession session(board, {"?"});
    ASSERT_TRUE(session.WaitForText("Your Choice Zed :", 5000)) << session.Screen();
    std::vector<std::string> rows = session.Rows();
    const std::vector<std::string> menu = {"  ZEMOT Help Menu", "~~~~~~~~~~~~~~~~~~~", "<A>uthor Contact",
                                           "<S>tartup Commands", "<C>onfiguration Keywords", "<M>essage Macros",
                                           "<W>rite out Help File", "", "<Q>uit", "", "Your Choice Zed :"};
    // The menu starts on row 4 and has 11 lines, so at least 15 rows are needed. This is an ASSERT
    // because the loop would otherwise index past the end. The failure message counts rows from 1.
    ASSERT_GE(rows.size(), 4 + menu.size());
    for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(rows[4 + i], menu[i]) << "row " << 5 + i;

    // "s" (upper-cased) opens the startup page; three keys at the pause
    // continue one page only.
    session.SendKeys("s");
    ASSERT_TRUE(session.WaitForText("[-More-]", 5000)) << session.Screen();
    rows = session.Rows();
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], " ZEMOT Startup Commands:");
    EXPECT_EQ(rows[10], " /P : Pause for 10 seconds after run. Any key clears pause.");
    EXPECT_EQ(rows[19], "      in the programs directory.");
    EXPECT_EQ(rows[20], "[-More-]");
    // Only the first key may be used up by the pause. Were y and z kept, they would answer the
    // next prompt and the page would be gone before it could be checked.
    session.SendKeys("xyz");
    ASSERT_TRUE(session.WaitForText("<Hit yer favorite key now to continue>", 5000)) << session.Screen();
    rows = session.Rows();
    EXPECT_EQ(RowBeginningWith(rows, "[-More-]"), -1) << session.Screen();  // erased, written over
    const int prompt = RowBeginningWith(rows, "<Hit yer favorite key now to continue>");
    // The rest of the page is longer than the space left below row 20, so the screen scrolls and
    // the prompt ends up on row 24. The rows before it are therefore counted back from the prompt.
    EXPECT_EQ(prompt, 24) << session.Screen();
    EXPECT_EQ(rows[prompt - 3], "/HLPTEXT:");
    EXPECT_EQ(rows[prompt - 1], "");

    // Back to the menu; a key that is no item beeps and shows the menu again.
    session.SendKeys(" ");
    ASSERT_TRUE(session.WaitForText("Your Choice Zed :", 5000)) << session.Screen();
    // The macros page fits on one screen: its text runs from row 5 to row 22 and the closing
    // prompt is on row 24, with no [-More-] in between.
    session.SendKeys("m");
    ASSERT_TRUE(session.WaitForText("<Hit yer favorite key", 5000)) << session.Screen();
    rows = session.Rows();
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], " ZEMOT Message Macros");
    EXPECT_EQ(rows[7], "If you need to use @ in text, do it like: @@");
    EXPECT_EQ(rows[22], "          @C : Total Drops for user");
    EXPECT_EQ(rows[24], "<Hit yer favorite key now to continue>");
    session.SendKeys("\r");
    ASSERT_TRUE(session.WaitForText("Your Choice Zed :", 5000)) << session.Screen();
    session.SendKeys("k");
    ASSERT_TRUE(session.WaitForText("Your Choice Zed : K", 5000)) << session.Screen();
    // Waiting for "Your Choice Zed :" would succeed at once, because the old prompt with its K
    // contains that text. So this polls every 50 ms, for about 5 seconds at most, until the K is
    // gone, which shows that the menu was drawn anew.
    for (int waited = 0; waited < 5000 && Contains(session.Screen(), "Zed : K"); waited += 50) usleep(50000);
    EXPECT_TRUE(Contains(session.Screen(), "Your Choice Zed :")) << session.Screen();
    EXPECT_EQ(session.Rows()[4], "  ZEMOT Help Menu");

    // W writes the file and ends the program without another key, leaving the prompt with the
    // echoed W on the screen.
    session.SendKeys("w");
    EXPECT_EQ(session.WaitForExit(5000), 0) << session.Screen();
    EXPECT_TRUE(session.WaitForText("Your Choice Zed : W", 1000)) << session.Screen();
    EXPECT_EQ(board.Read("work/ZEMOT.HLP"), HelpFileBytes());
}

// The first name is what stands before a space, so the one-word "Sysop" yields an empty one and
// the prompt shows two blanks before the colon. The lower-case q is echoed as Q, and leaving this
// way writes no help file.
TEST(HelpMenu, WithoutASpaceInTheSysopNameTheFirstNameIsEmpty) {
    Board board;
    board.WriteConfig({});  // SYSOPNAME stays "Sysop"
    RunResult run = board.Run({"/H"}, "q");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "\nYour Choice  : Q\n")) << run.output;
    EXPECT_FALSE(board.Exists("work/ZEMOT.HLP"));
}
