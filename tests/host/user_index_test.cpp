#include <gtest/gtest.h>

#include "base/bytes.h"
#include "host/host_config.h"
#include "host/user_index.h"
#include "runtime/run_state.h"
#include "support/board_fixture.h"

namespace {

class UserLookups : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        programDir = board.home + "/";
        hostConfig.userIndexDir = board.Path("msgbase");
        hostConfig.systemDir = board.system + "/";
    }
    void TearDown() override { ResetRunState(); }
    Board board;
};

}  // namespace

TEST_F(UserLookups, FindsANameOrAHandleTrimmedAndUpperCased) {
    board.WriteUsers({{"MARY SMITH", ""}, {"JOHN DOE", "JOHNNY"}, {"\x8E" "RGER", ""}}, "msgbase", "msgbase/USERS.BBS");
    struct Case { const char* name; bool found; uint16_t record; };
    const Case cases[] = {
        {"john doe ", true, 2}, {" Mary Smith", true, 1}, {"Johnny", true, 2},
        {"\x84rger", true, 3}, {"Nobody", false, 3}, {"JOHN  DOE", false, 3},
    };
    for (const Case& c : cases) {
        callRecord.validUser = !c.found;
        EXPECT_EQ(FindUserInIndex(c.name), c.found) << c.name;
        EXPECT_EQ(callRecord.validUser, c.found) << c.name;
        EXPECT_EQ(callRecord.userRecordNumber, c.record) << c.name;
    }
}

TEST_F(UserLookups, EmptyOrMissingIndex) {
    board.Write("msgbase/USERSIDX.BBS", "");
    EXPECT_FALSE(FindUserInIndex("John Doe"));
    EXPECT_EQ(callRecord.userRecordNumber, 0);

    hostConfig.userIndexDir = board.Path("nowhere");
    callRecord.validUser = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(FindUserInIndex("John Doe"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!  Error opening User Index - No Validation\n");
    EXPECT_TRUE(callRecord.validUser) << "left as it was";
    EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(": Error opening User Index - No Validation\r\n"), std::string::npos);
}

TEST_F(UserLookups, HandleFromTheLastFourCallsNewestFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> calls;
        const char* handle;
    };
    const Case cases[] = {
        {"two records, older one matches", {{"John Doe", "Johnny"}, {"Mary Smith", "MS"}}, "Johnny"},
        {"newest match wins", {{"John Doe", "Old"}, {" John Doe ", "New"}}, "New"},
        {"mixed case does not match", {{"JOHN DOE", "Johnny"}}, ""},
        {"only the last four are looked at",
         {{"John Doe", "Johnny"}, {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}, ""},
        {"the fourth from the end counts", {{"John Doe", "Johnny"}, {"b", ""}, {"c", ""}, {"d", ""}}, "Johnny"},
    };
    for (const Case& c : cases) {
        board.WriteLastCall(c.calls);
        callRecord.handle.clear();
        FindHandle(" John Doe ");
        EXPECT_EQ(callRecord.handle, c.handle) << c.what;
    }
}

TEST(ConfigRa, TheTwoFields) {
    std::string record(kConfigRaRecordSize, '\0');
    const std::string dir = "\t C:\\RA\\MSGBASE" + std::string(70, 'x') + " ";
    record[995] = static_cast<char>(dir.size());
    record.replace(996, dir.size(), dir);
    const std::string log = "C:\\RA\\RA*N.LOG";
    record[1410] = static_cast<char>(log.size());
    record.replace(1411, log.size(), log);
    ConfigRaFields fields = DecodeConfigRa(reinterpret_cast<const unsigned char*>(record.data()));
    EXPECT_EQ(fields.userIndexDir, ("C:\\RA\\MSGBASE" + std::string(70, 'x')).substr(0, 60));
    EXPECT_EQ(fields.logFileName, log);
}
