// The sample board that README's first command runs keeps working: the same
// run on a copy of examples/board.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/board_logs.h"

TEST(SampleBoard, NodeOneNoticesJohnDoesDrop) {
    Board board;
    // The copy follows the links of the sample's templates to examples/doc.
    std::filesystem::copy(std::string(ZEMOT_SOURCE_DIR) + "/examples/board", board.root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    board.environment["RA"] = "C:\\RA";
    board.environment["TASK"] = "1";
    RunResult run = board.Run({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"!  Caller dropped carrier....", "\xFE  User => John Doe ",
                             "\xFE  Posting Carrier Drop Notice message to John Doe ", "\xFE  Message #1 Saved..."})
        EXPECT_NE(run.output.find(Shown(line)), std::string::npos) << line << "\n" << run.output;

    const std::string header = board.Read("msgbase/MSGHDR.BBS");
    ASSERT_EQ(header.size(), 187u);
    EXPECT_EQ(header.substr(42, 9), "\x08John Doe");
    EXPECT_EQ(header.substr(78, 13), "\x0CSysop Person");
    EXPECT_NE(board.Read("msgbase/MSGTXT.BBS").find("your call on Sun,20-Dec-26 ended at 22:08:21"), std::string::npos);
    ASSERT_EQ(ReadDropData(board).size(), 1u);
    EXPECT_EQ(ReadUserDrops(board).size(), 1u);
    // The screen file, once a run makes one, lists him.
    if (board.Exists("text/DROPS.ASC")) {
        EXPECT_NE(board.Read("text/DROPS.ASC").find("John Doe"), std::string::npos);
    }
}
