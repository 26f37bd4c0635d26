// The security change: the user found in the USERMSGBASE index, and in
// USERS.BBS nothing but that user's security word.
#include <gtest/gtest.h>

#include "host/security_change.h"
#include "runtime/run_state.h"
#include "support/board_fixture.h"
#include "support/captured_stdout.h"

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
        EXPECT_EQ(ChangeUserSecurity(c.name).position, c.position);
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
    // USERS.BBS cannot be opened: reported, the position still given.
    EXPECT_EQ(ChangeUserSecurity("John Doe").position, 1u);
    EXPECT_FALSE(board.Exists("msgbase/NOUSERS.BBS"));
    // No index: reported, no position; a Hudson users' base has no other.
    settings.userBaseType = "H";
    settings.userMsgBase = board.Path("nowhere");
    EXPECT_EQ(FindUserIndexRecord("John Doe"), std::nullopt);
    EXPECT_EQ(ChangeUserSecurity("John Doe").position, std::nullopt);
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    for (const char* entry : {"Unable to modify security", "Error opening User Index - No Modification"})
        EXPECT_NE(log.find(std::string(" : ") + entry + "\r\n"), std::string::npos) << entry;
    EXPECT_NE(log.find(" : Error: Opening " + board.Path("msgbase/NOUSERS.BBS") + " at DU60\r\n"), std::string::npos);
}

// The scan only lowers: a level at or below DROPSEC stays, and so does the
// sysop's, found by SYSOPNAME through the index by name or handle.
TEST_F(SecurityChange, OnlyLowersAndNeverTheSysop) {
    settings.sysopName = "Sysop Person";
    board.WriteUsers({{"LOW USER", "", 0, 5}, {"AT USER", "", 0, 10}, {"SYSOP PERSON", "BOSS", 0, 255},
                      {"HIGH USER", "", 0, 11}},
                     "msgbase", "msgbase/USERS.BBS");
    before = board.Read("msgbase/USERS.BBS");
    struct Case {
        const char* name;
        uint32_t position;
        const char* shown;  // the console line, nothing when lowered
        const char* logged;
    };
    const Case cases[] = {
        {"Low User", 0, "?  Security Not Modified: Level 5 Not Above 10", "Security not modified: level 5 not above 10"},
        {"At User", 1, "?  Security Not Modified: Level 10 Not Above 10",
         "Security not modified: level 10 not above 10"},
        {"sysop person", 2, "?  Security Not Modified: Sysop's Account", "Security not modified: sysop's account"},
        {"Boss", 2, "?  Security Not Modified: Sysop's Account", "Security not modified: sysop's account"},
        {"High User", 3, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.Write("msgbase/USERS.BBS", before);
        board.Write("zemot/ZEMOT.LOG", "");
        StartCapturingStdout();
        EXPECT_EQ(ChangeUserSecurity(c.name).position, c.position);
        const std::string shown = CapturedStdout();
        if (c.shown) {
            EXPECT_EQ(shown, std::string(c.shown) + "\n");
            EXPECT_EQ(board.Read("msgbase/USERS.BBS"), before);
            EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(std::string(" : ") + c.logged + "\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(shown, "*  Security Modified!\n");
            EXPECT_EQ(board.Read("msgbase/USERS.BBS"), With(c.position, 10));
        }
    }
}

// With a JAM users' base, USERMSGBASE is the base's path: the index is the
// board's own, in the user index directory of CONFIG.RA, unless the sysop put
// one beside the base.
TEST_F(SecurityChange, AJamUsersBaseUsesTheBoardsIndex) {
    settings.userBaseType = "J";
    settings.userMsgBase = board.Path("jam/users");
    hostConfig.systemDir = board.system + "/";
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", board.Path("msgbase"));
    EXPECT_EQ(SecurityIndexPath(), board.Path("msgbase") + "\\usersidx.bbs");
    EXPECT_EQ(ChangeUserSecurity("Mary Smith").position, 0u);
    EXPECT_EQ(board.Read("msgbase/USERS.BBS"), With(0, 10));

    board.WriteUsers({{"JOHN DOE", ""}}, "jam/users", "msgbase/ELSEWHERE.BBS");
    EXPECT_EQ(SecurityIndexPath(), board.Path("jam/users") + "\\usersidx.bbs");
    EXPECT_EQ(FindUserIndexRecord("John Doe"), 0u);
    EXPECT_EQ(FindUserIndexRecord("Mary Smith"), std::nullopt);

    // A Hudson users' base keeps to USERMSGBASE, and so does a board whose
    // CONFIG.RA cannot be read.
    settings.userBaseType = "H";
    settings.userMsgBase = board.Path("nowhere");
    EXPECT_EQ(SecurityIndexPath(), board.Path("nowhere") + "\\usersidx.bbs");
    settings.userBaseType = "J";
    hostConfig = HostConfig{};
    hostConfig.systemDir = board.Path("nowhere") + "/";
    EXPECT_EQ(SecurityIndexPath(), board.Path("nowhere") + "\\usersidx.bbs");
}

TEST_F(SecurityChange, ARecordBeyondTheEndOfUsersBbsEndsTheRun) {
    board.Write("msgbase/USERS.BBS", before.substr(0, 1016));
    EXPECT_EXIT(ChangeUserSecurity("John Doe"), ::testing::ExitedWithCode(100), "");
    EXPECT_EQ(board.Read("msgbase/USERS.BBS"), before.substr(0, 1016));
}

}  // namespace
