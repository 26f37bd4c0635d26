#include <gtest/gtest.h>

#include "drops/drop_data.h"
#include "runtime/run_state.h"
#include "support/board_logs.h"
#include "support/board_test.h"
#include "support/captured_stdout.h"

namespace {

class DropData : public BoardTest {
protected:
    void Add(const std::string& name, const std::string& handle = "") {
        callRecord.handle = handle;
        AddDropRecord(name);
    }
};

}  // namespace

TEST(DropRecordBytes, SeventyFourBytes) {
    DropRecord record{"John Doe", "JD", 258};
    unsigned char bytes[kDropRecordSize];
    std::fill(bytes, bytes + sizeof bytes, 0xEE);
    EncodeDropRecord(record, bytes);
    std::string expected(kDropRecordSize, '\0');
    expected.replace(0, 9, "\x08John Doe");
    expected.replace(36, 3, "\x02JD");
    expected[72] = 0x02;
    expected[73] = 0x01;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
    DropRecord back = DecodeDropRecord(bytes);
    EXPECT_EQ(back.name, "John Doe");
    EXPECT_EQ(back.handle, "JD");
    EXPECT_EQ(back.count, 258);
}

TEST_F(DropData, AddFindAndCountAgain) {
    EXPECT_EQ(FindDropRecord("John Doe"), std::nullopt) << "no ZEMOT.DAT";
    StartCapturingStdout();
    Add(" John Doe ", " Johnny ");
    Add("Mary Smith");
    Add(std::string(40, 'L'));
    CapturedStdout();

    std::vector<DropRecord> records = ReadDropData(board);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT").size(), 3 * kDropRecordSize);
    EXPECT_EQ(records[0].name, "John Doe");
    EXPECT_EQ(records[0].handle, "Johnny");
    EXPECT_EQ(records[0].count, 1);
    EXPECT_EQ(records[1].handle, "");
    EXPECT_EQ(records[2].name, std::string(35, 'L'));

    EXPECT_EQ(FindDropRecord("JOHN DOE\t"), std::optional<uint16_t>{1}) << "case and blanks ignored";
    EXPECT_EQ(CountDropAgain("john doe"), std::optional<uint16_t>{1});
    EXPECT_EQ(CountDropAgain("nobody"), std::nullopt);
    EXPECT_EQ(FindDropRecord("John Doe"), std::optional<uint16_t>{2});
    EXPECT_EQ(ReadDropData(board)[1].count, 1);
    EXPECT_EQ(ReadDropData(board).size(), 3u);

    // An add for a caller another node recorded meanwhile counts that record.
    callRecord.handle = "Other";
    EXPECT_EQ(AddDropRecord("JOHN DOE"), std::optional<uint16_t>{2});
    EXPECT_EQ(AddDropRecord("Nobody"), std::nullopt);
    records = ReadDropData(board);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].count, 3);
    EXPECT_EQ(records[0].handle, "Johnny");
    EXPECT_EQ(records[3].name, "Nobody");
}

TEST_F(DropData, NoFileNothingCounted) {
    EXPECT_EQ(CountDropAgain("John Doe"), std::nullopt);
    EXPECT_FALSE(board.Exists("zemot/ZEMOT.DAT"));
}

TEST_F(DropData, ATornLastRecordIsWrittenOver) {
    Add("John Doe");
    board.Write("zemot/ZEMOT.DAT", board.Read("zemot/ZEMOT.DAT") + std::string(20, 'x'));
    Add("Mary Smith");
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT").size(), 2 * kDropRecordSize);
    EXPECT_EQ(ReadDropData(board)[1].name, "Mary Smith");
}

TEST_F(DropData, ZapReportLayout) {
    Add("John Doe", "Johnny");
    Add("Mary Smith");
    CountDropAgain("Mary Smith");
    const std::string header = " User Name/Handle                           Times Dropped\r\n" +
                               std::string(64, '=') + "\r\n\r\n";
    for (bool useHandle : {false, true}) {
        settings.useHandle = useHandle;
        StartCapturingStdout();
        EXPECT_TRUE(WriteZapReport());
        const std::string shown = CapturedStdout();
        EXPECT_EQ(shown, Shown("\xFE  Creating Sysop's Report....\n\xFE  Writing temp file: " + ZapReportPath() + "\n"));
        const std::string first = useHandle ? "Johnny" : "John Doe";
        EXPECT_EQ(board.Read("zemot/ZMTATA.$$$"),
                  header + first + std::string(50 - first.size(), ' ') + "1\r\n" + "Mary Smith" +
                      std::string(40, ' ') + "2\r\n");
    }
    board.Write("zemot/ZEMOT.DAT", "");
    StartCapturingStdout();
    EXPECT_TRUE(WriteZapReport());
    CapturedStdout();
    EXPECT_EQ(board.Read("zemot/ZMTATA.$$$"), header) << "an empty ZEMOT.DAT";
}
