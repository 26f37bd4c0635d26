/*
 * Pins the user drop file ZEMOT.USR down to its bytes: a 39-byte header, then 39-byte records of
 * name, 16-bit drop count and deleted mark. The fixture tests lay out a file or start without one,
 * record drops through AddUserDrop, and compare the bytes or the decoded records. Their expected
 * bytes come from the encoder, which the first test checks against literal bytes.
 */
#include <gtest/gtest.h>

#include "drops/user_drop_file.h"
#include "runtime/run_state.h"
#include "support/board_logs.h"
#include "support/board_test.h"
#include "support/captured_stdout.h"

namespace {

// Length byte 0x1E = 30, the 30 characters, five zeros to fill the 35-character name field, two
// count bytes and a mark: 1 + 35 + 2 + 1 = 39. The zeros are added as counted strings because a
// literal turned into std::string ends at its first zero byte.
const std::string kHeader =
    std::string("\x1E" "ZEMOT User File - Version 1.05") + std::string(5, '\0') + "\xE3\x03" + std::string(1, '\0');

class UserDropFile : public BoardTest {
protected:
    std::string Add(const std::string& name) {
        StartCapturingStdout();
        AddUserDrop(name);
        return CapturedStdout();
    }
    std::string File() const { return board.Read("zemot/ZEMOT.USR"); }
};

std::string RecordBytes(const UserDropRecord& record) {
    unsigned char bytes[kUserDropRecordSize];
    EncodeUserDropRecord(record, bytes);
    // The size is passed because the padding holds zero bytes, at which a string built from the
    // pointer alone would end.
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

}  // namespace

TEST(UserDropRecordBytes, HeaderAndRecord) {
    unsigned char bytes[kUserDropRecordSize];
    EncodeUserDropHeader(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), kHeader);
    EXPECT_EQ(RecordBytes({"John Doe", 0x1234, true}),
              "\x08John Doe" + std::string(27, '\0') + "\x34\x12\x01");
    // The header has the layout of a record, so it decodes as one: count bytes E3 03, low byte
    // first, are 0x03E3 = 995.
    UserDropRecord back = DecodeUserDropRecord(reinterpret_cast<const unsigned char*>(kHeader.data()));
    EXPECT_EQ(back.name, "ZEMOT User File - Version 1.05");
    EXPECT_EQ(back.drops, 995);
}

TEST_F(UserDropFile, FirstDropCreatesTheFileWithItsHeader) {
    const std::string shown = Add("John Doe ");
    EXPECT_EQ(File(), kHeader + RecordBytes({"John Doe", 1, false}));
    EXPECT_EQ(shown, Shown("\xFE  Creating New ZEMOT User File....\n\xFE  Updating User File with John Doe \n"));
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    EXPECT_NE(log.find(": Created new user file " + programDir + "ZEMOT.USR\r\n"), std::string::npos);
    EXPECT_EQ(log.find("John Doe"), std::string::npos) << "no line about the record";
}

TEST_F(UserDropFile, NamesMatchExactlyButForTrailingBlanks) {
    Add("John Doe");
    Add("John Doe   ");
    Add("JOHN DOE");
    Add(" John Doe");
    // The 40 characters are stored as 35, but the search compares the full name, so the second Add
    // appends a fifth record instead of counting up the fourth.
    const std::string longName(40, 'L');
    Add(longName);
    Add(longName);
    std::vector<UserDropRecord> records = ReadUserDrops(board);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].drops, 2);
    EXPECT_EQ(records[1].name, "JOHN DOE");
    EXPECT_EQ(records[2].name, " John Doe");
    EXPECT_EQ(records[3].name, std::string(35, 'L'));
    EXPECT_EQ(records[4].drops, 1) << "a cut name never matches again";
}

TEST_F(UserDropFile, CountWrapsAndOtherBytesStay) {
    // Made by another program: stray bytes behind the name, deleted mark set.
    std::string record = RecordBytes({"John Doe", 65535, true});
    record[30] = 'z';
    board.Write("zemot/ZEMOT.USR", kHeader + record);
    Add("John Doe");
    std::string expected = record;
    // Bytes 36 and 37 are the count: 65535 + 1 wraps to 0. The stray byte 30 and the deleted mark
    // in byte 38 must survive the update.
    expected[36] = 0;
    expected[37] = 0;
    EXPECT_EQ(File(), kHeader + expected);
}

TEST_F(UserDropFile, AFileWithoutHeaderOrWithATornRecord) {
    board.Write("zemot/ZEMOT.USR", "");
    Add("John Doe");
    EXPECT_EQ(File(), kHeader + RecordBytes({"John Doe", 1, false})) << "header written first";

    board.Write("zemot/ZEMOT.USR", kHeader.substr(0, 20));
    Add("John Doe");
    EXPECT_EQ(File(), kHeader + RecordBytes({"John Doe", 1, false})) << "a torn header is replaced";

    // The five bytes of the torn record are overwritten, so the new record starts on a 39-byte
    // boundary.
    board.Write("zemot/ZEMOT.USR", kHeader + RecordBytes({"John Doe", 3, false}) + "\x08Mary");
    Add("Mary Smith");
    EXPECT_EQ(File(), kHeader + RecordBytes({"John Doe", 3, false}) + RecordBytes({"Mary Smith", 1, false}));
}

TEST_F(UserDropFile, OpenFailureIsReportedAndTheDropNotCounted) {
    std::string before;
    std::string shown;
    {
        RunningProgramFile busy(board.Path("zemot/ZEMOT.USR"));
        ASSERT_TRUE(busy.Running());
        // Read while the program file is in place, so the last comparison shows what Add alone did
        // to it.
        before = File();
        shown = Add("John Doe");
    }
    EXPECT_EQ(shown, Shown("\xFE  Updating User File with John Doe\n!  Error opening ZEMOT.USR file!\n"
                           "?  Error: 5 at DU173   CANNOT UPDATE USER FILE!\n"));
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    EXPECT_NE(log.find(": Error opening ZEMOT.USR file!\r\n"), std::string::npos);
    EXPECT_NE(log.find(": Error: 5 at DU173\r\n"), std::string::npos);
    EXPECT_EQ(File(), before);
}
