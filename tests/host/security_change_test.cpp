// The security change: the user found in the USERMSGBASE index, and in
// USERS.BBS nothing but that user's security word.
#include <gtest/gtest.h>

#include "host/security_change.h"
#include "runtime/run_state.h"
#include "support/board_fixture.h"

namespace {

class SecurityChange : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        programDir = board.home + "/";
        settings.userMsgBase = board.Path("msgbase");
        settings.userFile = board.Path("msgbase/USERS.BBS");
        settings.dropSec = 10;
        board.WriteUsers({{"MARY SMITH", "", 0, 50}, {"JOHN DOE", "JOHNNY", 0, 60}, {"JOHN DOE", "", 0, 70}},
                         "msgbase", "msgbase/USERS.BBS");
        before = board.Read("msgbase/USERS.BBS");
    }
    void TearDown() override { ResetRunState(); }

    // USERS.BBS as it was, with the security word of one record set.
    std::string With(size_t position, unsigned security) const {
        std::string expected = before;
        expected[position * 1016 + 450] = static_cast<char>(security & 0xFF);
        expected[position * 1016 + 451] = static_cast<char>(security >> 8);
        return expected;
    }

    Board board;
    std::string before;
};

TEST_F(SecurityChange, TheFirstUserOfTheIndexByNameOrHandle) {
    struct Case {
        const char* name;
        std::optional<uint32_t> position;
    };
    const Case cases[] = {
        {"john doe", 1},     // upper-cased before the CRC; the first of two matches
        {" Johnny ", 1},     // by the handle, trimmed
        {"Mary Smith", 0},
        {"Nobody", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.Write("msgbase/USERS.BBS", before);
        EXPECT_EQ(FindUserIndexRecord(c.name), c.position);
        const SecurityChangeOutcome change = ChangeUserSecurity(c.name);
        EXPECT_EQ(change.position, c.position);
        EXPECT_TRUE(change.done);  // set, or nobody to set it for
        EXPECT_EQ(board.Read("msgbase/USERS.BBS"), c.position ? With(*c.position, 10) : before);
    }
}

TEST_F(SecurityChange, WithoutDropSecTheLevelBecomesZero) {
    settings = Settings{};
    settings.userMsgBase = board.Path("msgbase");
    settings.userFile = board.Path("msgbase/USERS.BBS");
    EXPECT_EQ(ChangeUserSecurity("Mary Smith").position, 0u);
    EXPECT_EQ(board.Read("msgbase/USERS.BBS"), With(0, 0));
}

TEST_F(SecurityChange, ATrailingBackslashDoublesTheSeparator) {
    settings.userMsgBase = board.Path("msgbase") + "\\";
    EXPECT_EQ(SecurityIndexPath(), board.Path("msgbase") + "\\\\usersidx.bbs");
    EXPECT_EQ(ChangeUserSecurity("Mary Smith").position, 0u);
}

TEST_F(SecurityChange, MissingFiles) {
    settings.userFile = board.Path("msgbase/NOUSERS.BBS");
    // USERS.BBS cannot be opened: reported, the position still given, not done.
    SecurityChangeOutcome change = ChangeUserSecurity("John Doe");
    EXPECT_EQ(change.position, 1u);
    EXPECT_FALSE(change.done);
    EXPECT_FALSE(board.Exists("msgbase/NOUSERS.BBS"));
    // No index: reported, no position, not done.
    settings.userMsgBase = board.Path("nowhere");
    EXPECT_EQ(FindUserIndexRecord("John Doe"), std::nullopt);
    change = ChangeUserSecurity("John Doe");
    EXPECT_EQ(change.position, std::nullopt);
    EXPECT_FALSE(change.done);
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    for (const char* entry : {"Unable to modify security", "Error opening User Index - No Modification"})
        EXPECT_NE(log.find(std::string(" : ") + entry + "\r\n"), std::string::npos) << entry;
    EXPECT_NE(log.find(" : Error: Opening " + board.Path("msgbase/NOUSERS.BBS") + " at DU60\r\n"), std::string::npos);
}

TEST_F(SecurityChange, ARecordBeyondTheEndOfUsersBbsEndsTheRun) {
    board.Write("msgbase/USERS.BBS", before.substr(0, 1016));
    EXPECT_EXIT(ChangeUserSecurity("John Doe"), ::testing::ExitedWithCode(100), "");
    EXPECT_EQ(board.Read("msgbase/USERS.BBS"), before.substr(0, 1016));
}

}  // namespace
