// Board files, templates and logs that no board should hold, through the
// program: each gives its result or a clear message, never a crash or a hang.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/board_logs.h"

namespace {

const std::vector<BoardUser> kUsers{{"John Doe", "JD"}, {"Mary Smith", ""}};
const std::vector<std::pair<std::string, std::string>> kLastCalls{{"John Doe", "Johnny"}, {"Mary Smith", ""}};
const std::string kStep = "\xFE  ";
const std::string kNoDrop = kStep + "No dropped carrier...";

}  // namespace

TEST(BadInput, ANodeLogThatIsAFifoIsRefusedAtOnce) {
    Board board;
    LayOutNormalBoard(board, kUsers, kLastCalls);
    ASSERT_EQ(mkfifo(board.Path("ra/RA1.LOG").c_str(), 0644), 0);
    board.timeoutSeconds = 30;  // a run that blocks on the FIFO is killed
    const RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(Shown("!  Error reading RA logfile: C:\\RA\\RA1.LOG")), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(Shown(kNoDrop)), std::string::npos) << run.output;
    const std::string activity = board.Read("zemot/ZEMOT.LOG");
    EXPECT_NE(activity.find(" : LogRead error 5\r\n"), std::string::npos) << activity;
}
