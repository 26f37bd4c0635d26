/*
 * Checks the search of the users' index by name or handle, and the decoding of one index record.
 * The fixture writes an index, FindUserInIndex or LookUpUserInIndex searches it, and the outcome
 * lands in callRecord as validUser and userRecordNumber. A result is remembered for its name and
 * index, so tests that need a new search change one of the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "host/user_index.h"
#include "runtime/run_state.h"
#include "support/board_fixture.h"
#include "support/board_test.h"
#include "support/captured_stdout.h"

namespace {

class UserLookups : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        hostConfig.userIndexDir = board.Path("msgbase");
    }
};

}  // namespace

TEST_F(UserLookups, FindsANameOrAHandleTrimmedAndUpperCased) {
    board.WriteUsers({{"MARY SMITH", ""}, {"JOHN DOE", "JOHNNY"}, {"\x8E" "RGER", ""}}, "msgbase", "msgbase/USERS.BBS");
    struct Case { const char* name; bool found; uint16_t record; };
    // Records count from 1, and a miss leaves the number of the last record read, here 3. Only the
    // ends of a name are trimmed: the double blank inside "JOHN  DOE" makes it another name.
    const Case cases[] = {
        {"john doe ", true, 2}, {" Mary Smith", true, 1}, {"Johnny", true, 2},
        {"\x84rger", true, 3}, {"Nobody", false, 3}, {"JOHN  DOE", false, 3},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a search that leaves the flag alone
        // fails.
        callRecord.validUser = !c.found;
        EXPECT_EQ(FindUserInIndex(c.name), c.found) << c.name;
        EXPECT_EQ(callRecord.validUser, c.found) << c.name;
        EXPECT_EQ(callRecord.userRecordNumber, c.record) << c.name;
    }
}

// A user without a handle has the empty text's CRC for one: an empty name
// finds nobody, not that user.
TEST_F(UserLookups, AnEmptyNameIsNobody) {
    board.WriteUsers({{"MARY SMITH", ""}, {"JOHN DOE", "JOHNNY"}}, "msgbase", "msgbase/USERS.BBS");
    for (const char* name : {"", " ", "\t \r"}) {
        callRecord.validUser = true;
        EXPECT_FALSE(FindUserInIndex(name)) << '"' << name << '"';
        EXPECT_FALSE(callRecord.validUser);
    }
    EXPECT_TRUE(FindUserInIndex("Mary Smith"));
    EXPECT_EQ(callRecord.userRecordNumber, 1);
}

TEST_F(UserLookups, EmptyOrMissingIndex) {
    board.Write("msgbase/USERSIDX.BBS", "");
    EXPECT_FALSE(FindUserInIndex("John Doe"));
    EXPECT_EQ(callRecord.userRecordNumber, 0);

    // Another directory is another index, so John Doe is searched again and not answered from the
    // search above.
    hostConfig.userIndexDir = board.Path("nowhere");
    callRecord.validUser = true;
    StartCapturingStdout();
    EXPECT_FALSE(FindUserInIndex("John Doe"));
    EXPECT_EQ(CapturedStdout(), "!  Error opening User Index - No Validation\n");
    EXPECT_TRUE(callRecord.validUser) << "left as it was";
    EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(": Error opening User Index - No Validation\r\n"), std::string::npos);
}

// The run reads the index once for a name: later look-ups of the name take
// the first search, even when the file is gone meanwhile; another name, or
// another index, is searched anew.
TEST_F(UserLookups, ANameIsSearchedOnceInARun) {
    board.WriteUsers({{"MARY SMITH", ""}, {"JOHN DOE", "JOHNNY"}}, "msgbase", "msgbase/USERS.BBS");
    EXPECT_TRUE(FindUserInIndex("John Doe"));
    std::remove(board.Path("msgbase/USERSIDX.BBS").c_str());
    // Cleared so that the remembered answer must set the flag again, not just return true.
    callRecord.validUser = false;
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(LookUpUserInIndex("John Doe"), std::optional<bool>(true));
        EXPECT_TRUE(callRecord.validUser);
        EXPECT_EQ(callRecord.userRecordNumber, 2);
    }
    StartCapturingStdout();
    // Mary Smith was in the removed index, but her name had not been searched. No value means the
    // index could not be read, which differs from false for a user not found.
    EXPECT_EQ(LookUpUserInIndex("Mary Smith"), std::nullopt);
    EXPECT_EQ(LookUpUserInIndex("Mary Smith"), std::nullopt);  // told again, not read again
    EXPECT_EQ(CapturedStdout(), "!  Error opening User Index - No Validation\n"
                                "!  Error opening User Index - No Validation\n");
    board.WriteUsers({{"JOHN DOE", ""}}, "other", "other/USERS.BBS");
    hostConfig.userIndexDir = board.Path("other");
    EXPECT_TRUE(FindUserInIndex("John Doe"));
    // Record 1 comes from the new index; the remembered answer would have been 2.
    EXPECT_EQ(callRecord.userRecordNumber, 1);
}

TEST(UserIndexRecord, TwoCrcsLittleEndian) {
    // The low byte comes first: 78 56 34 12 reads as 0x12345678. The second value has its top bit
    // set, which a signed conversion would spoil.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x80};
    const usersidx::Record record = usersidx::DecodeRecord(bytes);
    EXPECT_EQ(record.nameCrc, 0x12345678u);
    EXPECT_EQ(record.handleCrc, 0x80000001u);
}
