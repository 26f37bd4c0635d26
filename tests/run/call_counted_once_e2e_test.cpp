// A call is counted once: a run that meets the call it counted before changes
// nothing, and a run cut half way through a call is finished by the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board_logs.h"
#include "support/hudson_reader.h"

namespace {

const std::string kStep = "\xFE  ";
const std::string kCountedAlready = "?  This call of John Doe was counted already, no action";
const std::vector<std::string> kFiles{"zemot/ZEMOT.DAT", "zemot/ZEMOT.USR", "zemot/ZMTCALL.DAT",
                                      "HUDSON/MSGHDR.BBS", "HUDSON/MSGTXT.BBS", "HUDSON/MSGINFO.BBS",
                                      "DROPS.ANS", "DROPS.ASC"};

std::map<std::string, std::string> Snapshot(const Board& board) {
    std::map<std::string, std::string> files;
    for (const std::string& file : kFiles) files[file] = board.Exists(file) ? board.Read(file) : "(none)";
    return files;
}

void LayOutJohn(Board& board) {
    LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", "Johnny"}},
                      {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON", "DOSCREEN",
                       "SCREENFILE=C:\\DROPS"});
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
}

}  // namespace

// The same call again, by hand, by a switch that falls through to the normal
// run, or on another run's heels: one line, no file changed; the caller's
// next call, and the same lines in another node's log, are counted.
TEST(CallCountedOnce, TheSameCallAgainChangesNothing) {
    Board board;
    LayOutJohn(board);
    const RunResult first = board.Run({});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_NE(first.output.find(Shown(kStep + "Message #1 Saved...")), std::string::npos) << first.output;
    const std::map<std::string, std::string> counted = Snapshot(board);

    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/X"}, {"/S"}}) {
        SCOPED_TRACE(arguments.empty() ? std::string("no switch") : arguments[0]);
        const RunResult again = board.Run(arguments);
        EXPECT_EQ(again.exitCode, 0);
        ExpectShownInOrder(again.output, {kStep + "User => John Doe ", kCountedAlready, "ZEMOT done"});
        EXPECT_EQ(again.output.find("already notified"), std::string::npos) << again.output;
        EXPECT_EQ(again.output.find("Updating"), std::string::npos) << again.output;
        EXPECT_EQ(Snapshot(board), counted);
    }
    EXPECT_EQ(board.Read("zemot/ZEMOT.LOG").find("already notified"), std::string::npos);

    // The caller's next call, appended to the log.
    AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    const RunResult next = board.Run({});
    EXPECT_NE(next.output.find("!  John Doe already notified"), std::string::npos) << next.output;
    EXPECT_EQ(ReadDropData(board).at(0).count, 2);
    EXPECT_EQ(ReadUserDrops(board).at(0).drops, 2);

    // Node 2's log holds the same lines: another call.
    WriteNodeLog(board, 2, NormalCall("John Doe", {"Lost carrier"}));
    board.environment["TASK"] = "2";
    const RunResult otherNode = board.Run({});
    EXPECT_NE(otherNode.output.find("!  John Doe already notified"), std::string::npos) << otherNode.output;
    EXPECT_EQ(ReadDropData(board).at(0).count, 3);
    EXPECT_EQ(ReadHudsonMessages(board.Path("HUDSON")).size(), 1u);
}

// A run that ended after counting the drop in ZEMOT.DAT (here: ZEMOT.USR
// could not be made) leaves the rest to the run after it, which counts
// nothing twice.
TEST(CallCountedOnce, TheRunAfterACutOneFinishesIt) {
    Board board;
    LayOutJohn(board);
    std::filesystem::create_directory(board.Path("zemot/ZEMOT.USR"));
    const RunResult cut = board.Run({});
    EXPECT_NE(cut.output.find("!  Error creating new ZEMOT.USR file!"), std::string::npos) << cut.output;
    std::filesystem::remove(board.Path("zemot/ZEMOT.USR"));
    EXPECT_EQ(ReadDropData(board).at(0).count, 1);
    const RunResult again = board.Run({});
    EXPECT_EQ(again.exitCode, 0);
    ExpectShownInOrder(again.output, {"?  This call of John Doe was counted in part, finishing it",
                                      kStep + "Updating User File with John Doe "});
    EXPECT_EQ(ReadDropData(board).at(0).count, 1);
    EXPECT_EQ(ReadUserDrops(board).at(0).drops, 1);
    EXPECT_EQ(ReadHudsonMessages(board.Path("HUDSON")).size(), 1u);
    const std::string screen = board.Read("DROPS.ASC");
    EXPECT_EQ(screen.find("John Doe"), screen.rfind("John Doe")) << "one screen entry";
    EXPECT_NE(board.Run({}).output.find(kCountedAlready), std::string::npos);
}
