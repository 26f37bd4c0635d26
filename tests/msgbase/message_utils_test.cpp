/*
 * Checks the helpers that turn addresses, dates and numbers into text and back, and those for
 * paths and files. Dates pass between a record of fields, a packed 32-bit value and a pair of
 * texts. Text that cannot be read gives zeros, not an error.
 */
#include "msgbase/message_utils.h"

#include <gtest/gtest.h>

#include "platform/host_process.h"
#include "support/board_fixture.h"
#include "support/status_test.h"

TEST(MessageUtils, AddressTexts) {
    EXPECT_EQ(AddressToTextWithPoint({2, 250, 3, 0}), "2:250/3");
    EXPECT_EQ(AddressToTextWithPoint({2, 250, 3, 7}), "2:250/3.7");
    EXPECT_EQ(AddressToText({2, 250, 3, 7}), "2:250/3");
    EXPECT_EQ(AddressToText({65535, 0, 65535, 0}), "65535:0/65535");
}

TEST(MessageUtils, PackedDatesAndTexts) {
    DateTimeRecord when{1996, 1, 5, 7, 8, 59};
    uint32_t packed = PackDateTime(when);
    // The date is the upper half: years since 1980, four bits of month and five of day, so 1996 is
    // stored as 16.
    EXPECT_EQ(packed >> 16, (16u << 9) | (1u << 5) | 5u);
    // Seconds are halved to fit five bits: 59 becomes 29 and comes back as 58.
    EXPECT_EQ(packed & 0xFFFF, (7u << 11) | (8u << 5) | 29u);
    EXPECT_EQ(PackedToDateText(packed), "01-05-96");
    EXPECT_EQ(PackedToTimeText(packed), "07:08:58");  // two-second resolution
    EXPECT_EQ(PackedToDateText(PackDateTime({2007, 12, 31, 23, 59, 58})), "12-31-07");

    // The clock may move on between the two reads, so only the year and the even second are
    // checked.
    platform::LocalTime now = platform::Now();
    DateTimeRecord back = UnpackDateTime(PackedNow());
    EXPECT_EQ(back.year, now.year);
    EXPECT_EQ(back.second % 2, 0);

    struct Case { const char* date; const char* time; DateTimeRecord expected; };
    // A year of 80 or more belongs to the 1900s and a lower one to the 2000s, so 79 is 2079; a
    // part that is no number becomes 0, and seconds in the text are dropped.
    const Case cases[] = {
        {"12-31-79", "23:59", {2079, 12, 31, 23, 59, 0}},
        {"01-05-96", "07:08:59", {1996, 1, 5, 7, 8, 0}},
        {"01-01-80", "00:00", {1980, 1, 1, 0, 0, 0}},
        {" 1- 5-00", " 7: 8", {2000, 1, 5, 7, 8, 0}},
        {"xx-05-96", "ab:08", {1996, 0, 5, 0, 8, 0}},
        {"", "", {2000, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DateTimeRecord got = DateTimeFromTexts(c.date, c.time);
        EXPECT_EQ(PackDateTime(got), PackDateTime(c.expected)) << c.date << " " << c.time;
        EXPECT_EQ(got.year, c.expected.year) << c.date;
    }
    // 946684800 is the start of 2000 in UTC, so this is one minute before it, with no local zone
    // applied.
    EXPECT_EQ(UnixSeconds(DateTimeFromTexts("12-31-99", "23:59")), 946684740u);
    EXPECT_EQ(UnixSeconds({1970, 1, 1, 0, 0, 0}), 0u);
    EXPECT_EQ(UnixSeconds({2024, 2, 29, 12, 0, 0}), 1709208000u);
}

TEST(MessageUtils, TextConversions) {
    struct Case { const char* text; int32_t value; };
    // Blanks around the number are skipped, but the rest must be a number as a whole; one beyond
    // 32 bits gives 0, not the nearest limit.
    const Case numbers[] = {
        {"  42  ", 42}, {"4x2", 0}, {"", 0}, {"-", 0}, {"-17", -17}, {"+8", 8},
        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"2147483648", 0}, {"99999999999", 0},
    };
    for (const Case& c : numbers) EXPECT_EQ(TextToNumber(c.text), c.value) << c.text;
    EXPECT_EQ(NumberToText(-5), "-5");
    EXPECT_EQ(NumberToText(0), "0");

    EXPECT_EQ(AddBackslash("C:\\MAIL"), "C:\\MAIL\\");
    EXPECT_EQ(AddBackslash("C:\\MAIL\\"), "C:\\MAIL\\");
    // An empty path stays empty, since a lone backslash would name the root.
    EXPECT_EQ(AddBackslash(""), "");

    EXPECT_EQ(StripChar("__a_b__", '_', StripWhere::Start), "a_b__");
    EXPECT_EQ(StripChar("__a_b__", '_', StripWhere::End), "__a_b");
    EXPECT_EQ(StripChar("__a_b__", '_', StripWhere::Both), "a_b");
    EXPECT_EQ(StripChar("____", '_', StripWhere::Both), "");
}

TEST(MessageUtils, FilesSharedWithOtherPrograms) {
    Board board;
    const std::string name = board.root + "/DATA.BIN";
    board.Write("DATA.BIN", "12XYef");

    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(board.root));  // a directory is no file
    EXPECT_FALSE(FileExists(board.root + "/NONE"));

    std::string temp;
    ASSERT_EQ(MakeTempName(board.root, temp), 0);
    ASSERT_EQ(temp.size(), board.root.size() + 1 + 8);
    EXPECT_EQ(temp.substr(0, board.root.size() + 1), board.root + "\\");
    EXPECT_EQ(temp.find_first_not_of("0123456789ABCDEF", board.root.size() + 1), std::string::npos);
    EXPECT_FALSE(FileExists(temp));  // only the name is reserved
    // The name from the call before is still in temp, so the empty text below shows that a failure
    // clears it.
    EXPECT_EQ(MakeTempName(board.root + "/missing", temp), platform::kDosPathNotFound);
    EXPECT_EQ(temp, "");
}
