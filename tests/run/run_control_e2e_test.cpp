// The run's start-up, switches, configuration and activity log through the
// real binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "support/board_fixture.h"
#include "support/board_logs.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kStep = "\xE2\x96\xA0  ";  // the step mark as the console shows it

}  // namespace

// RA is checked before any argument is acted on, so a plain run, the help and a scan all end
// alike: message, log entry, status 0.
TEST(RunControl, WithoutRaNothingElseHappens) {
    Board board;
    board.environment.erase("RA");
    board.WriteConfig({"USERFILE=C:\\RA\\USERS.BBS"});
    for (const auto& arguments : {std::vector<std::string>{}, {"?"}, {"/SCAN"}}) {
        RunResult run = board.Run(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.output, "\a!  RA Enviornment variable not set\n")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Reading ZEMOT Config")) << run.output;
    }
    std::string log = board.Read("zemot/ZEMOT.LOG");
    EXPECT_TRUE(Contains(log, " : RA Enviornment not set!\r\n\r\n")) << log;
    board.environment["RA"] = "";
    EXPECT_TRUE(Contains(board.Run({}).output, "RA Enviornment variable not set"));
}

// /P is accepted before x is refused, yet its pause does not happen: a bad argument ends the run
// ahead of both the exit pause and the first log entry, still with status 0.
TEST(RunControl, BadArgumentHaltsWithoutLogging) {
    Board board;
    RunResult run = board.Run({"/P", "x"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "You must proceed commands with a - or /\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Program paused"));
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.LOG"));
}

// The question mark need not start the argument, and it is looked for before the switches are
// parsed: otherwise x? would itself be refused, as it begins with neither - nor /.
TEST(RunControl, QuestionMarkInTheFirstArgumentOpensTheHelp) {
    Board board;
    board.WriteConfig({"SYSOPNAME=Ann"});
    RunResult run = board.Run({"x?", "bad"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Your Choice  : ")) << run.output;
    EXPECT_FALSE(Contains(run.output, "You must proceed"));
}

TEST(RunControl, MissingConfigurationIsReportedAndLogged) {
    Board board;
    RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0);
    const std::string path = board.home + "/ZEMOT.CFG";
    EXPECT_TRUE(Contains(run.output, std::string(kStep) + "Reading ZEMOT Config: " + path + "\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "!  " + path + " not found, or corrupt...\n")) << run.output;
    EXPECT_TRUE(Contains(board.Read("zemot/ZEMOT.LOG"), " : Could not open " + path + "\r\n"));
}

TEST(RunControl, NormalRunNeedsUserFile) {
    Board board;
    // TASK and NODE differ so that the output tells which one wins: node 2, from TASK.
    board.environment["TASK"] = "2";
    board.environment["NODE"] = "5";
    // Without USERFILE the run stops once it needs the user file, after the configuration is read
    // and the log opened. Several tests below use this as a short run that still logs.
    board.WriteConfig({"SYSOPNAME=Ann"});
    RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "+  Multi-Node system detected: Node (2)\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "!  Path to USERS.BBS not defined in ZEMOT.CFG\n")) << run.output;
    EXPECT_TRUE(Contains(board.Read("zemot/ZEMOT.LOG"), " : ERROR: Path to USERS.BBS not defined!\r\n"));
}

TEST(RunControl, ActivityLogHeaderEntriesAndRunSeparator) {
    Board board;
    board.WriteConfig({"SYSOPNAME=Ann"});
    board.Run({});
    board.Run({});
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    const std::string entry = R"(>  \d\d/\d\d/\d\d - \d\d:\d\d [ap]m : )";
    // regex_match needs the whole file to fit, not a part of it. The header comes once; the
    // bracketed group, two entries and an empty line, comes exactly twice, once for each run. A
    // second header or a stray line between the runs would break the match.
    const std::regex layout(
        R"(ZEMOT 1\.05 Activity Log - Created: [A-Z][a-z]+ \d{1,2} \d{4}\r\n-{53}\r\n)" +
        ("(" + entry + R"(Used Config File: [^\r\n]*ZEMOT\.CFG\r\n)" + entry +
         R"(ERROR: Path to USERS\.BBS not defined!\r\n\r\n){2})"));
    EXPECT_TRUE(std::regex_match(log, layout)) << log;
}

TEST(RunControl, NoActivityLogWritesAndCreatesNothing) {
    Board board;
    board.WriteConfig({"SYSOPNAME=Ann"});
    RunResult run = board.Run({"/L"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Path to USERS.BBS not defined"));
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.LOG"));
}

TEST(RunControl, ConfigurationNamedByDriveMappedPath) {
    Board board;
    // The file is stored in lower case but asked for in upper case, so opening it depends on a
    // lookup that ignores case. *N in the log name becomes the node, here 4 from TASK: Node*N.log
    // turns into Node4.log.
    board.Write("cfg/other.cfg", "ZMTLOGFILE=C:\\Logs\\Node*N.log\r\n");
    board.Write("logs/.keep", "");
    board.environment["TASK"] = "4";
    // In /cc: the first c is the switch and the second the drive. The switch works on either side
    // of /SCAN.
    for (const auto& arguments : {std::vector<std::string>{"/cc:\\cfg\\other.cfg", "/SCAN"},
                                  {"/SCAN", "/CC:\\CFG\\OTHER.CFG"}}) {
        RunResult run = board.Run(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.output, "Reading ZEMOT Config: C:\\CFG\\OTHER.CFG\n")) << run.output;
        EXPECT_TRUE(Contains(run.output, "Path to USERS.BBS not defined")) << run.output;
    }
    // The log file named in it is found under its host spelling and the node.
    EXPECT_TRUE(Contains(board.Read("logs/Node4.log"), "Used Config File: C:\\CFG\\OTHER.CFG\r\n"));
}

TEST(RunControl, DispatchPrecedence) {
    Board board;
    board.WriteConfig({"USERFILE=C:\\RA\\USERS.BBS"});
    board.Write("cfg/other.cfg", "USERFILE=X\r\n");
    struct Case { std::vector<std::string> arguments; const char* shown; };
    // The cases share one board and must keep their order, since /V needs the user file that the
    // first scan leaves. The pairs chain into one precedence: help menu, help text, scan, purge,
    // view, zap. /N stands apart, because parsing ends there and what follows is not read.
    const Case cases[] = {
        {{"/SCAN", "/PURGE"}, "Scanning for Excessive Drops: > 0"},
        {{"/PURGE", "/VIEW"}, "Purging User File: "},
        {{"/V", "/Z"}, "!  User File is EMPTY...."},  // the scan above made it
        {{"/HLPTEXT", "/SCAN"}, "!  Creating Help Text File ZEMOT.HLP in current directory..."},
        {{"/HELP", "/HLPTEXT"}, "  ZEMOT Help Menu"},
        {{"/N", "/SCAN"}, "No #1 screen name defined in config"},
        {{"/N", "/CC:\\CFG\\OTHER.CFG"}, "No #1 screen name defined in config"},
    };
    for (const Case& c : cases) {
        RunResult run = board.Run(c.arguments);
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
        // find and rfind agree when the text occurs once and also when it is absent, as both then
        // give npos; a repeated text fails.
        EXPECT_EQ(run.output.find("not built yet"), run.output.rfind("not built yet"));
    }
    // /N reads the default configuration without the "Used Config File" entry.
    RunResult screens = board.Run({"/N", "/CC:\\CFG\\OTHER.CFG"});
    EXPECT_TRUE(Contains(screens.output, "Reading ZEMOT Config: " + board.home + "/ZEMOT.CFG\n"));
}

TEST(RunControl, PlainOutputWithoutATerminal) {
    Board board;
    RunResult run = board.Run({});
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_TRUE(Contains(run.output, "ZEMOT - Zemotica - Version 1.05\n"));
    EXPECT_TRUE(Contains(run.output, "Compiled: 27-Jan-1996 at 09:38:14 am\n"));
    // The rule: « ── 73 × ═ ── » in UTF-8.
    std::string rule = "\xC2\xAB\xE2\x94\x80\xE2\x94\x80";
    // Each ═ takes three bytes but one column, so the whole rule is 1 + 2 + 73 + 2 + 1 = 79
    // columns wide.
    for (int i = 0; i < 73; ++i) rule += "\xE2\x95\x90";
    rule += "\xE2\x94\x80\xE2\x94\x80\xC2\xBB\n";
    EXPECT_TRUE(Contains(run.output, rule)) << run.output;
}

TEST(RunControl, UnhandledFileFailureEndsWithItsNumber) {
    Board board;
    // The drive exists but NOWHERE on it does not. The error number, 3 for a path not found,
    // becomes the exit status as well as part of the message.
    board.WriteConfig({"ZMTLOGFILE=C:\\NOWHERE\\ZEMOT.LOG"});
    RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(Contains(run.output, "!  I/O error 3 opening C:\\NOWHERE\\ZEMOT.LOG\n")) << run.output;

    board.environment.erase("ZEMOT_DRIVE_C");  // the drive is gone: path not found as well
    board.WriteConfig({"ZMTLOGFILE=C:\\ZEMOT.LOG"});
    EXPECT_EQ(board.Run({}).exitCode, 3);

    board.WriteConfig({"ZMTLOGFILE=" + board.work});  // a directory opened as a file
    run = board.Run({});
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(Contains(run.output, "!  I/O error 5 ")) << run.output;
}

TEST(RunControl, AClosedConsoleLosesTheTextNotTheRun) {
    Board board;
    board.consoleClosed = true;  // the first line of the banner meets a pipe no one reads
    RunResult run = board.Run({});
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process;
    // status 0 shows that the run outlives it, and the log entry with its closing empty line that
    // it reached its end.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(board.Read("zemot/ZEMOT.LOG"), " : Could not open " + board.home + "/ZEMOT.CFG\r\n\r\n"));
}

TEST(RunControl, ProgramDirFollowsTheLinkAndThePath) {
    Board board;
    board.environment.erase("ZEMOT_HOME");
    board.WriteConfig({"SYSOPNAME=Ann"});
    std::string link = board.home + "/zemot";
    // The directory of the link counts, not that of the binary it points to, because this board's
    // ZEMOT.CFG lies beside the link.
    ASSERT_EQ(symlink(ZEMOT_BINARY, link.c_str()), 0);
    const std::string shown = "Reading ZEMOT Config: " + board.home + "/ZEMOT.CFG\n";

    board.program = link;  // a link to the program in the board's directory
    EXPECT_TRUE(Contains(board.Run({}).output, shown));

    board.program = "zemot";  // found through PATH
    board.environment["PATH"] = board.home + ":/usr/bin:/bin";
    EXPECT_TRUE(Contains(board.Run({}).output, shown));

    board.environment.erase("PATH");
    board.program = link;
    // ZEMOT_HOME overrides the link's directory. No configuration exists there, but the path is
    // shown even for a missing file, so the line can still be checked.
    board.environment["ZEMOT_HOME"] = board.root + "/elsewhere";
    EXPECT_TRUE(Contains(board.Run({}).output, "Reading ZEMOT Config: " + board.root + "/elsewhere/ZEMOT.CFG\n"));
}

TEST(RunControl, NodesThatCreateTheLogTogetherLoseNoLine) {
    Board board;
    board.WriteConfig({"SYSOPNAME=Ann"});
    std::vector<int> tasks;
    // Sixteen runs race to create one log. If two of them both found it missing, a second header
    // could appear or one run's lines could overwrite another's; the counts below catch both.
    for (int task = 1; task <= 16; ++task) tasks.push_back(task);
    for (const RunResult& run : RunNodesAtOnce(board, tasks)) EXPECT_EQ(run.exitCode, 0);
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Activity Log - Created: "), 1u) << log;
    EXPECT_EQ(log.rfind("ZEMOT 1.05 Activity Log", 0), 0u);
    EXPECT_EQ(count(" : Used Config File: "), 16u) << log;
    EXPECT_EQ(count(" : ERROR: Path to USERS.BBS not defined!\r\n"), 16u) << log;
}
