#include <gtest/gtest.h>

#include <filesystem>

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
        AddDropRecord(name, false);
    }
};

// The look and the count it had, as one text.
std::string Found(const DropFound& found) {
    const char* looks[] = {"none", "notified", "claimed"};
    return std::string(looks[static_cast<int>(found.look)]) + " " + std::to_string(found.stored);
}

// The count word of the record at `index` in ZEMOT.DAT.
unsigned CountWordAt(const Board& board, size_t index) {
    const std::string bytes = board.Read("zemot/ZEMOT.DAT");
    const size_t at = index * 74 + 72;
    return static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1)) << 8;
}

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
    EXPECT_EQ(Found(CountDropAgain("john doe")), "notified 1");
    EXPECT_EQ(Found(CountDropAgain("nobody")), "none 0");
    EXPECT_EQ(FindDropRecord("John Doe"), std::optional<uint16_t>{2});
    EXPECT_EQ(ReadDropData(board)[1].count, 1);
    EXPECT_EQ(ReadDropData(board).size(), 3u);

    // An add for a caller another node recorded meanwhile counts that record.
    callRecord.handle = "Other";
    EXPECT_EQ(Found(AddDropRecord("JOHN DOE", true)), "notified 2");
    EXPECT_EQ(Found(AddDropRecord("Nobody", false)), "none 0");
    records = ReadDropData(board);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].count, 3);
    EXPECT_EQ(records[0].handle, "Johnny");
    EXPECT_EQ(records[3].name, "Nobody");
}

// A record whose notice follows is marked in its count word's high bit until
// the notice is saved; every reader of the count sees the drops alone.
TEST_F(DropData, ANoticePendingMarksTheCountWord) {
    StartCapturingStdout();
    Add("Mary Smith");
    callRecord.handle = "JD";
    EXPECT_EQ(Found(AddDropRecord("John Doe", true)), "claimed 0");
    EXPECT_EQ(CountWordAt(board, 0), 0x0001u);
    EXPECT_EQ(CountWordAt(board, 1), 0x8001u);
    // While this run holds the claim, another drop is only counted.
    EXPECT_EQ(Found(CountDropAgain("JOHN DOE")), "notified 1");
    EXPECT_EQ(CountWordAt(board, 1), 0x8002u);
    EXPECT_EQ(FindDropRecord("John Doe"), std::optional<uint16_t>{2});
    std::vector<DropRecord> records = ReadDropData(board);
    EXPECT_EQ(records[1].count, 2);
    EXPECT_TRUE(records[1].noticePending);
    EXPECT_TRUE(WriteZapReport());
    EXPECT_NE(board.Read("zemot/ZMTATA.$$$").find("John Doe" + std::string(42, ' ') + "2\r\n"), std::string::npos);

    const std::string before = board.Read("zemot/ZEMOT.DAT");
    FinishDropNotice("John Doe");
    std::string cleared = before;
    cleared[74 + 73] = 0x00;
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), cleared) << "only the mark goes";
    FinishDropNotice("John Doe");
    EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), cleared) << "no claim is held any more";
    CapturedStdout();
}

// The run keeps ZEMOT.DAT open from step to step; a zap on another node that
// erases it, or makes it anew, between two steps is followed: no count lands
// in the file the zap took away, and a claim had on that file clears no mark
// in the new one.
TEST_F(DropData, AZapBetweenTwoStepsIsFollowed) {
    StartCapturingStdout();
    Add("Mary Smith");
    EXPECT_EQ(Found(AddDropRecord("John Doe", true)), "claimed 0");
    const std::string made = board.Read("zemot/ZEMOT.DAT");
    // Erased, then made anew with John Doe's record still marked.
    std::filesystem::remove(board.Path("zemot/ZEMOT.DAT"));
    EXPECT_EQ(Found(CountDropAgain("Mary Smith")), "none 0") << "no file: nothing counted";
    board.Write("zemot/ZEMOT.DAT", made.substr(kDropRecordSize));
    EXPECT_EQ(Found(CountDropAgain("John Doe")), "notified 1") << "counted in the new file; this run's claim is had";
    Add("Mary Smith");
    std::vector<DropRecord> records = ReadDropData(board);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].count, 2);
    EXPECT_TRUE(records[0].noticePending);
    EXPECT_EQ(records[1].name, "Mary Smith");
    FinishDropNotice("John Doe");
    EXPECT_TRUE(ReadDropData(board)[0].noticePending) << "the claim was on the file the zap took away";
    // The claim is given up with that file: the new record can be claimed.
    EXPECT_TRUE(ClaimPendingNotice("John Doe"));
    FinishDropNotice("John Doe");
    EXPECT_FALSE(ReadDropData(board)[0].noticePending);
    CapturedStdout();
}

// The count bits stop at their highest value: a drop more never sets the mark.
TEST(DropRecordBytes, TheCountStopsBelowTheMark) {
    unsigned char bytes[kDropRecordSize] = {};
    EncodeDropRecord({"A", "", 0xFFFF}, bytes);
    EXPECT_EQ(bytes[72], 0xFF);
    EXPECT_EQ(bytes[73], 0x7F);
    EncodeDropRecord({"A", "", 3, true}, bytes);
    EXPECT_EQ(bytes[72], 0x03);
    EXPECT_EQ(bytes[73], 0x80);
    const DropRecord back = DecodeDropRecord(bytes);
    EXPECT_EQ(back.count, 3);
    EXPECT_TRUE(back.noticePending);
}

TEST_F(DropData, NoFileNothingCounted) {
    EXPECT_EQ(Found(CountDropAgain("John Doe")), "none 0");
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
