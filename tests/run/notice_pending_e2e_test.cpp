// A carrier drop notice that was not posted, because the run failed or was
// ended while posting it, is posted by the caller's next run, once; a notice
// that was posted leaves ZEMOT.DAT as it always was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/board_logs.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"

namespace {

const std::string kStep = "\xFE  ";
const std::string kSaved = kStep + "Message #";
const std::string kAlready = "already notified, no message posted";
const std::string kTemplate = "Hello @F,\r\nyou dropped carrier.\r\n";
const std::vector<std::string> kHudson{"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"};
const std::vector<std::string> kJam{"USERBASETYPE=J", "USERBOARD=003", "USERMSGBASE=C:\\JAM\\NOTICES"};

bool Has(const RunResult& run, const std::string& cp437) { return run.output.find(Shown(cp437)) != std::string::npos; }

int HudsonNoticesTo(const Board& board, const std::string& name) {
    int notices = 0;
    for (const HudsonMessage& message : ReadHudsonMessages(board.root + "/HUDSON"))
        if (message.to == name) ++notices;
    return notices;
}

int JamNoticesTo(const Board& board, const std::string& name) {
    int notices = 0;
    const JamBase base = ReadJamBase(board.root + "/JAM/NOTICES");
    for (const JamMessage& message : base.messages) {
        const std::string* to = message.Find(3);
        if (to && *to == name) ++notices;
    }
    return notices;
}

// ZEMOT.DAT's record for John Doe (handle Johnny) with the count word given.
std::string JohnsRecord(unsigned countWord) {
    std::string record(74, '\0');
    record.replace(0, 9, "\x08John Doe");
    record.replace(36, 7, "\x06Johnny");
    record[72] = static_cast<char>(countWord & 0xFF);
    record[73] = static_cast<char>(countWord >> 8);
    return record;
}

void LayOutJohn(Board& board, const std::vector<std::string>& config) {
    LayOutNormalBoard(board, {{"Mary Smith", ""}, {"John Doe", ""}}, {{"Mary Smith", ""}, {"John Doe", "Johnny"}},
                      config);
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
}

}  // namespace

// A first notice that fails, then the failure mended: the next drop of the
// caller posts the notice, the one after it is only counted, and the record
// ends as a notified one always looked.
TEST(NoticePending, AFailedNoticeIsPostedByTheNextRun) {
    struct Case {
        const char* what;
        std::vector<std::string> config;
        std::function<void(Board&)> breakIt;
        std::string failure;  // shown by the failed run
        std::function<void(Board&)> mend;
        std::function<int(const Board&)> notices;
    };
    const Case cases[] = {
        {"a template missing",
         kHudson,
         [](Board&) {},
         "!  Cannot locate ",
         [](Board& board) { board.Write("zemot/ZMTMSG.0", kTemplate); },
         [](const Board& board) { return HudsonNoticesTo(board, "John Doe"); }},
        {"a JAM base that does not exist",
         kJam,
         [](Board& board) {
             board.Write("zemot/ZMTMSG.0", kTemplate);
             board.Write("JAM/.keep", "");
         },
         "!  Unable to open msg base: JC:\\JAM\\NOTICES",
         [](Board& board) { WriteEmptyJamBase(board.root + "/JAM/NOTICES", 1); },
         [](const Board& board) { return JamNoticesTo(board, "John Doe"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutJohn(board, c.config);
        c.breakIt(board);
        const RunResult failed = board.Run({});
        EXPECT_TRUE(Has(failed, c.failure)) << failed.output;
        EXPECT_FALSE(Has(failed, kSaved)) << failed.output;
        // The drop is counted, the notice still to come.
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(0x8001));

        c.mend(board);
        AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
        const RunResult again = board.Run({});
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(again.output.find(kAlready), std::string::npos) << again.output;
        ExpectShownInOrder(again.output, {kStep + "Adding User To Notification/User Data Files...",
                                          kStep + "Updating User File with John Doe ", kSaved});
        EXPECT_EQ(c.notices(board), 1);
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(2));
        EXPECT_EQ(ReadUserDrops(board).at(0).drops, 2);

        AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
        const RunResult third = board.Run({});
        EXPECT_NE(third.output.find("John Doe " + kAlready), std::string::npos) << third.output;
        EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(" : John Doe already notified, has dropped 3 time(s)!\r\n"),
                  std::string::npos);
        EXPECT_EQ(c.notices(board), 1);
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(3));
    }
}

// A notice that is saved leaves the record as it always was: count 1, no
// mark; one of another caller who is no user of the board too.
TEST(NoticePending, ASavedNoticeLeavesThePlainCount) {
    Board board;
    LayOutJohn(board, kHudson);
    board.Write("zemot/ZMTMSG.0", kTemplate);
    const RunResult run = board.Run({});
    EXPECT_TRUE(Has(run, kSaved)) << run.output;
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(1));

    WriteNodeLog(board, 1, NormalCall("Bob Jones", {"Lost carrier"}));
    const RunResult stranger = board.Run({});
    EXPECT_TRUE(Has(stranger, "!  Not a vaild user, no action....")) << stranger.output;
    std::string bob(74, '\0');
    bob.replace(0, 10, "\x09" "Bob Jones");
    bob[72] = 1;
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(1) + bob);
}

// The run is killed at its first write into the base (strace's injection):
// the next run posts the notice, once.
TEST(NoticePending, ARunKilledWhilePostingIsFollowedByOneNotice) {
    Board board;
    LayOutJohn(board, kHudson);
    board.Write("zemot/ZMTMSG.0", kTemplate);
    WriteEmptyHudsonBase(board.root + "/HUDSON");
    board.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", board.root + "/HUDSON/MSGHDR.BBS",
                     "-e", "trace=write,pwrite64,writev", "-e", "inject=write,pwrite64,writev:signal=KILL:when=1"};
    const RunResult killed = board.Run({});
    board.wrapper.clear();
    EXPECT_NE(killed.exitCode, 0) << killed.output;
    EXPECT_TRUE(Has(killed, kStep + "Posting Carrier Drop Notice message to John Doe")) << killed.output;
    EXPECT_FALSE(Has(killed, kSaved)) << killed.output;
    EXPECT_EQ(HudsonNoticesTo(board, "John Doe"), 0);
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(0x8001));

    AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    const RunResult again = board.Run({});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(Has(again, kSaved)) << again.output;
    EXPECT_EQ(HudsonNoticesTo(board, "John Doe"), 1);
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(2));
    AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    const RunResult third = board.Run({});
    EXPECT_NE(third.output.find(kAlready), std::string::npos) << third.output;
    EXPECT_EQ(HudsonNoticesTo(board, "John Doe"), 1);
}

// A notice left pending, and the caller then dropping on eight nodes at the
// same moment: one of them takes the notice over, the others count.
TEST(NoticePending, EightNodesTakeOverAPendingNoticeOnce) {
    constexpr int kNodes = 8;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Board board;
        LayOutJohn(board, kHudson);
        const RunResult failed = board.Run({});
        ASSERT_TRUE(Has(failed, "!  Cannot locate ")) << failed.output;
        board.Write("zemot/ZMTMSG.0", kTemplate);
        std::vector<int> tasks;
        for (int task = 1; task <= kNodes; ++task) {
            tasks.push_back(task);
            AppendNodeLog(board, task, NormalCall("John Doe", {"Lost carrier"}));
        }
        int posted = 0, counted = 0;
        for (const RunResult& result : RunNodesAtOnce(board, tasks)) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            if (Has(result, kSaved)) ++posted;
            if (result.output.find(kAlready) != std::string::npos) ++counted;
        }
        // The notice is posted by one node's call, or by a node that finishes
        // the failed run's call at its end.
        EXPECT_EQ(posted, 1);
        EXPECT_GE(counted, kNodes - 1);
        EXPECT_EQ(HudsonNoticesTo(board, "John Doe"), 1);
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(kNodes + 1));
    }
}

// The zap reports a pending record with its drops alone, and erases it.
TEST(NoticePending, TheZapReportsThePendingDrops) {
    Board board;
    LayOutJohn(board, kHudson);
    ASSERT_EQ(board.Run({}).exitCode, 0);
    ASSERT_EQ(board.Read("zemot/ZEMOT.DAT"), JohnsRecord(0x8001));
    board.Write("zemot/ZEMOT.DAT", JohnsRecord(0x8003));
    board.WriteConfig(std::vector<std::string>{"USERFILE=C:\\MSGBASE\\USERS.BBS", "ZAPMSG", "SYSOPMSGBASE=C:\\HUDSON",
                                               "SYSOPMSGBOARD=5", "SYSOPBASETYPE=H"});
    const RunResult zap = board.Run({"/Z"});
    EXPECT_EQ(zap.exitCode, 0) << zap.output;
    bool reported = false;
    for (const HudsonMessage& message : ReadHudsonMessages(board.root + "/HUDSON"))
        if (message.text.find("John Doe" + std::string(42, ' ') + "3") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.DAT"));
}
