/*
 * Encodes and decodes the JAM base's records and compares single bytes at literal offsets; numbers
 * are stored low byte first, and the info record's other bytes must survive a decode and an
 * encode.
 */
#include "msgbase/jam_records.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

// The records' codecs against offsets written out here, so that a wrong
// named offset shows instead of being copied.
TEST(JamRecords, CodecsPutEachFieldAtItsOffsetAndKeepTheReservedBytes) {
    std::array<unsigned char, 1024> info{};
    // A step of 7 makes neighbouring bytes differ, so a field read one byte off gives another
    // number.
    for (size_t i = 0; i < info.size(); ++i) info[i] = static_cast<unsigned char>(i * 7 + 1);
    jam::HeaderInfo decoded = jam::DecodeHeaderInfo(info.data());
    EXPECT_EQ(decoded.modCounter, 0x4E474039u);  // bytes 8 to 11: 57, 64, 71, 78
    decoded.activeMessages = 0x01020304;
    decoded.baseMessageNumber = 0xA0B0C0D0;
    std::array<unsigned char, 1024> again{};
    jam::EncodeHeaderInfo(decoded, again.data());
    EXPECT_EQ(again[12], 0x04);
    EXPECT_EQ(again[15], 0x01);
    EXPECT_EQ(again[20], 0xD0);
    EXPECT_EQ(again[23], 0xA0);
    // The target began as zeros and none of these bytes is zero in the source, so they must have
    // travelled through the decoded record.
    for (size_t i : {0, 4, 8, 16, 24, 500, 1023}) EXPECT_EQ(again[i], info[i]) << i;

    jam::MessageHeader header;
    header.revision = 1;
    header.subfieldLength = 0x11;
    header.msgIdCrc = 0x22;
    header.dateWritten = 0x33;
    header.messageNumber = 0x44;
    header.attributes = 0x00800005;
    header.textOffset = 0x55;
    header.textLength = 0x66;
    header.cost = 0x77;
    std::array<unsigned char, 76> bytes{};
    jam::EncodeMessageHeader(header, bytes.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), 4), std::string("JAM\0", 4));
    // Small values fill only a field's first byte; the attributes 0x00800005 show in two places,
    // 05 at 52 and 80 at 54.
    const std::pair<size_t, unsigned> fields[] = {{4, 1},     {8, 0x11},  {16, 0x22}, {36, 0x33}, {48, 0x44},
                                                  {52, 0x05}, {54, 0x80}, {60, 0x55}, {64, 0x66}, {72, 0x77}};
    for (auto [at, value] : fields) EXPECT_EQ(bytes[at], value) << at;
    EXPECT_EQ(jam::DecodeMessageHeader(bytes.data()).textLength, 0x66u);

    unsigned char index[8];
    jam::EncodeIndex({0x01020304, 0x0A0B0C0D}, index);
    EXPECT_EQ(index[0], 0x04);
    EXPECT_EQ(index[4], 0x0D);
    EXPECT_EQ(index[7], 0x0A);
    unsigned char head[8];
    jam::EncodeSubfieldHead({2000, 0, 9}, head);
    // 2000 is 0x07D0, stored as D0 and then 07.
    EXPECT_EQ(head[0] | (head[1] << 8), 2000);
    EXPECT_EQ(head[4], 9);
}
