/*
 * Pins the text, number, checksum and path helpers to exact results, byte for byte where CP437
 * letters are involved.
 */
#include <gtest/gtest.h>

#include "base/crc32.h"
#include "base/dos_path.h"
#include "base/text.h"

TEST(Text, TrimAndCaseFollowTheDosRules) {
    EXPECT_EQ(Trim("\t  John Doe \r"), "John Doe");
    EXPECT_EQ(TrimRightBlanks("  a  "), "  a");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
    // \xA6 has no capital here and stays; the literal is split because the E after \x9A would be
    // read as another hex digit.
    EXPECT_EQ(DosUpperCase("abc\x81\x82\x84\x87\xA4\xA6z"), "ABC\x9A" "E\x8E\x80\xA5\xA6Z");
}

TEST(Text, WholeNumbers) {
    struct Case { const char* text; bool ok; int64_t value; };
    // A number too large for 64 bits is accepted and held at INT64_MAX, while a lone "$" or
    // trailing text is refused.
    const Case cases[] = {
        {"42", true, 42}, {"-4", true, -4}, {"+7", true, 7}, {"$10", true, 16}, {"$fF", true, 255},
        {"-$10", true, -16}, {"ten", false, 0}, {"", false, 0}, {"$", false, 0}, {"4x2", false, 0},
        {"99999999999999999999999", true, INT64_MAX},
    };
    for (const Case& c : cases) {
        int64_t value = -1;
        EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Crc32, KnownValues) {
    // The CRC goes without the usual final inversion: "abc" gives 0xCADBBE3D, the complement of
    // the common 0x352441C2.
    EXPECT_EQ(TextCrc32(""), 0xFFFFFFFFu);
    EXPECT_EQ(TextCrc32("abc"), 0xCADBBE3Du);
    EXPECT_EQ(LowerCaseCrc32("ABC"), TextCrc32("abc"));
}

TEST(Text, OnlyDosPathsAreShownInCapitals) {
    EXPECT_EQ(PathInCapitals("c:\\zemot\\zmtmsg.0"), "C:\\ZEMOT\\ZMTMSG.0");
    EXPECT_EQ(PathInCapitals("/srv/Bbs/zmtmsg.0"), "/srv/Bbs/zmtmsg.0");
    // Backslashes alone do not make a DOS path: without the drive letter the text is unchanged.
    EXPECT_EQ(PathInCapitals("zemot\\zmtmsg.0"), "zemot\\zmtmsg.0");
}
