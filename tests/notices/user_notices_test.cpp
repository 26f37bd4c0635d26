/*
 * Checks how the carrier drop and security drop notices choose their message file, what they show
 * and log, and how they end when the user base cannot be read. The fixture sets the global
 * settings and call record that the posting functions work from, and aims the message base at a
 * drive with no mapping. Each posting therefore goes through language lookup, template choice and
 * logging, then fails at the open, so the expected output ends in error lines. The last test calls
 * the area id and sender helpers directly.
 */
#include "notices/user_notices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "support/captured_stdout.h"
#include "support/notice_test_support.h"

namespace {

class UserNoticeTest : public NoticeTest {
protected:
    void SetUp() override {
        NoticeTest::SetUp();
        // A value inherited from the environment would map Q: and change the error lines the tests
        // expect.
        unsetenv("ZEMOT_DRIVE_Q");  // so that no base on Q: can be opened
        board.WriteUsers({{"Ann Other", "", 2}, {"John Doe", "", 5}}, "msgbase", "msgbase/USERS.BBS");
        settings.userFile = board.Path("msgbase/USERS.BBS");
        settings.userBaseType = "H";
        settings.userBoard = "001";
        settings.userMsgBase = "Q:\\RA\\MSGBASE";
        callRecord.callerName = "John Doe";
        // Counted from one: 2 is John Doe, whose language 5 leads to ZMTMSG.5.
        callRecord.userRecordNumber = 2;
    }
    // A host path is shown in its own case (only a DOS path goes to capitals).
    std::string Upper(const std::string& name) const { return programDir + name; }
};

TEST_F(UserNoticeTest, CarrierDropNoticeTakesTheCallersLanguage) {
    struct Case { bool languageFile; std::string used; };
    // The order matters: ZMTMSG.5, once written, stays on the board, so the fallback to ZMTMSG.0
    // has to be tried first.
    for (const Case& c : {Case{false, "ZMTMSG.0"}, Case{true, "ZMTMSG.5"}}) {
        // The log is closed before its file is removed; an open handle would go on writing to the
        // deleted file, and LogTexts would miss the entries.
        CloseActivityLog();  // each case logs as a run of its own
        std::filesystem::remove(board.home + "/ZEMOT.LOG");
        WriteHome("ZMTMSG.0", "default\r");
        if (c.languageFile) WriteHome("ZMTMSG.5", "five\r");
        StartCapturingStdout();
        PostCarrierDropNotice();
        EXPECT_EQ(CapturedStdout(),
                  kShownStepMark + "Getting user language number...\n" +
                  kShownStepMark + "Using message file: " + Upper(c.used) + "\n" +
                  kShownStepMark + "Posting Carrier Drop Notice message to John Doe\n"
                  "!  Unable to open msg base: H001Q:\\RA\\MSGBASE\n"
                  "?  drive Q: has no ZEMOT_DRIVE_Q: Q:\\RA\\MSGBASE\\\n");
        // The notice is logged before the posting fails.
        std::vector<std::string> expected = {"Posted Carrier Drop Notice message to John Doe",
                                             "Used Msg File: " + Upper(c.used),
                                             "Unable to open msg base: H001Q:\\RA\\MSGBASE"};
        EXPECT_EQ(LogTexts(), expected) << c.used;
    }
}

TEST_F(UserNoticeTest, SecurityDropNoticeWithoutARecordUsesTheDefaultTemplate) {
    WriteHome("SECDOWN.0", "default\r");
    WriteHome("SECDOWN.2", "two\r");
    settings.userBaseType = "J";
    settings.userMsgBase = "Q:\\JAM\\NOTICES";
    // With no record given this value must be ignored: SECDOWN.2 exists, yet SECDOWN.0 is
    // expected.
    callRecord.languageNumber = "2";  // left by the user before
    StartCapturingStdout();
    PostSecurityDropNotice(std::nullopt);
    EXPECT_EQ(CapturedStdout(),
              kShownStepMark + "Using message file: " + Upper("SECDOWN.0") + "\n" +
              kShownStepMark + "Posting Security Drop message to John Doe\n"
              "!  Unable to open msg base: JQ:\\JAM\\NOTICES\n"
              "?  drive Q: has no ZEMOT_DRIVE_Q: Q:\\JAM\\NOTICES\n");
    std::vector<std::string> log = LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Posted Security Drop message to John Doe");

    // With a record the user's language counts.
    StartCapturingStdout();
    // Records count from zero here, unlike userRecordNumber: 0 is Ann Other, with language 2.
    PostSecurityDropNotice(0);
    EXPECT_NE(CapturedStdout().find("Using message file: " + Upper("SECDOWN.2")),
              std::string::npos);
}

TEST_F(UserNoticeTest, UnreadableUserBaseEndsTheRunWithTheNoticesSuffix) {
    WriteHome("ZMTMSG.0", "default\r");
    WriteHome("SECDOWN.0", "default\r");
    settings.userFile = board.Path("msgbase/MISSING.BBS");
    struct Case { void (*post)(); std::string suffix; };
    // The two notices share the error text, so the suffix alone tells in the log which one failed.
    const Case cases[] = {{[] { PostCarrierDropNotice(); }, "SM106"}, {[] { PostSecurityDropNotice(1); }, "SM45"}};
    for (const Case& c : cases) {
        std::filesystem::remove(board.home + "/ZEMOT.LOG");
        // The post runs in a child process because it ends the run. Exit code 99 is reached if the
        // post returns, which fails the check for 0.
        EXPECT_EXIT(
            {
                int fd = open("/dev/null", O_WRONLY);
                dup2(fd, STDOUT_FILENO);
                ExpectProcessEnd();
                c.post();
                _exit(99);
            },
            ::testing::ExitedWithCode(0), "");
        // The child's memory is gone by now; its entries reach the parent through the log file.
        std::vector<std::string> log = LogTexts();
        ASSERT_FALSE(log.empty()) << c.suffix;
        EXPECT_EQ(log[0], "ERROR Unable to get language number for message file.. " + c.suffix);
    }
}

// The id is type, board, then base path. The board goes in for a capital H but not for "h" or J.
// One or two digits are padded to three, so "7" gives H007, while an empty board or "1a" is taken
// as it stands.
TEST(UserNoticeParts, AreaIdAndSender) {
    ResetRunState();
    struct Case { std::string type, board, base, expected; };
    const Case cases[] = {
        {"H", "001", "C:\\RA\\MSGBASE", "H001C:\\RA\\MSGBASE"},
        {"h", "001", "C:\\RA\\MSGBASE", "hC:\\RA\\MSGBASE"},
        {"J", "001", "C:\\JAM\\NOTICES", "JC:\\JAM\\NOTICES"},
        // One or two digits mean that board, as if written with leading zeros.
        {"H", "7", "C:\\RA\\MSGBASE", "H007C:\\RA\\MSGBASE"},
        {"H", "42", "C:\\RA\\MSGBASE", "H042C:\\RA\\MSGBASE"},
        {"H", "", "C:\\RA\\MSGBASE", "HC:\\RA\\MSGBASE"},
        {"H", "1a", "C:\\RA\\MSGBASE", "H1aC:\\RA\\MSGBASE"},
    };
    for (const Case& c : cases) {
        settings.userBaseType = c.type;
        settings.userBoard = c.board;
        settings.userMsgBase = c.base;
        EXPECT_EQ(UsersAreaId(), c.expected);
    }
    EXPECT_EQ(NoticeSender(), "Sysop");
    settings.usePrgName = true;
    EXPECT_EQ(NoticeSender(), "ZEMOT 1.05");
    // The settings are global, so the values set above would otherwise carry over into later tests
    // in the same process.
    ResetRunState();
}

}  // namespace
