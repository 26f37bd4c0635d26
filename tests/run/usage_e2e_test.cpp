// The options that begin with "--": --help and --version answer at once,
// an unknown one is refused with status 2; none needs or touches a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/board_fixture.h"
#include "support/scratch_directory.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(HostOptions, HelpAndVersionNeedNothingAndTouchNothing) {
    Board board;
    board.environment.erase("RA");  // no RA, no configuration, no log
    RunResult version = board.Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "ZEMOT 1.05\n");
    // --help is found behind another switch too, and the usage text must begin at the very first
    // byte, with no banner ahead of it.
    RunResult usage = board.Run({"/P", "--help"});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.output.rfind("Usage: zemot [switch ...]\n", 0), 0u) << usage.output;
    for (const char* part : {"\n  /SCAN ", "\n  /PURGE ", "\n  /VIEW ", "\n  /Z ", "\n  /N ", "\n  /S ", "\n  /L ",
                             "\n  /P ", "\n  /C<file> ", "\n  ? ", "\n  /HLPTEXT ", "\n  --check ", "\n  --version ",
                             "\n  --help ", "\n  RA ", "\n  TASK, NODE ", "\n  ZEMOT_DRIVE_X ", "\n  ZEMOT_HOME ",
                             "\n  NO_COLOR ", "\nExit status:\n  0 ", "\n  1 ", "\n  2 ", "\n  31 ", "man zemot\n"})
        EXPECT_TRUE(Contains(usage.output, part)) << part << "\n" << usage.output;
    // Plain text for a terminal of 80 columns.
    std::istringstream lines(usage.output);
    for (std::string line; std::getline(lines, line);) {
        // 79 rather than 80 keeps the last column free, and the range below admits printable
        // ASCII, so a tab fails as well.
        EXPECT_LE(line.size(), 79u) << line;
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    }
    EXPECT_TRUE(EntriesOf(board.home).empty());
    EXPECT_TRUE(EntriesOf(board.work).empty());
}

TEST(HostOptions, AnUnknownLongOptionIsNamedAndNothingRuns) {
    Board board;
    board.WriteConfig({"USERFILE=C:\\RA\\USERS.BBS", "ZAPMSG"});
    // Known contents to compare with at the end: a run that went on to scan or zap in spite of the
    // bad option could change them.
    board.Write("zemot/ZEMOT.DAT", std::string(10, 'x'));
    // The refused option is the last in each list. It wins over a valid switch, over ? and over
    // --check before it; --HELP shows that case matters, and a bare -- is refused too.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--scan"}, {"--chek"}, {"/Z", "--zap"}, {"?", "--HELP"}, {"--check", "--"}}) {
        RunResult run = board.Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        const std::string& named = arguments.back();
        EXPECT_EQ(run.output, "zemot: unknown option " + named + " (zemot --help lists the options)\n");
    }
    // The message goes to standard error alone.
    const std::string message = "zemot: unknown option --chek (zemot --help lists the options)\n";
    // popen reads standard output alone. The first redirection drops standard error, so nothing
    // may be left. In the second the order matters: 2>&1 first points standard error at the pipe,
    // and only then is standard output sent to /dev/null.
    for (const auto& [streams, expected] : {std::pair<std::string, std::string>{" 2>/dev/null", ""},
                                            {" 2>&1 >/dev/null", message}}) {
        FILE* pipe = popen((std::string("'") + ZEMOT_BINARY + "' --chek" + streams).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        for (int c; (c = fgetc(pipe)) != EOF;) text += static_cast<char>(c);
        pclose(pipe);
        EXPECT_EQ(text, expected) << streams;
    }
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), std::string(10, 'x'));
    // Comparing the full set of names also proves that no ZEMOT.LOG was created.
    EXPECT_EQ(EntriesOf(board.home), (std::set<std::string>{"ZEMOT.CFG", "ZEMOT.DAT"}));
    EXPECT_TRUE(EntriesOf(board.work).empty());
    // Single-character switches keep their rules: -s only leaves the screens alone.
    RunResult run = board.Run({"-s", "/X"});
    // One dash makes an ordinary switch, and the unknown /X is ignored, so this run goes on to the
    // configuration where --scan ended with 2.
    EXPECT_NE(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.output, "Reading ZEMOT Config")) << run.output;
}
