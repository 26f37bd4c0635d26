/*
 * Encodes one stored message header over a buffer of filler bytes, checks the bytes at fixed
 * offsets in the 190-byte record, then decodes the same buffer and checks a few fields again.
 * Numbers differ from field to field, so two swapped fields show up.
 */
#include "msgbase/fts_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/bytes.h"

namespace {

const unsigned char* At(const std::string& bytes, size_t at) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}

}  // namespace

TEST(FtsRecords, StoredHeaderCodecPutsEachFieldAtItsOffset) {
    fts::StoredHeader header;
    header.fromName = "From";
    header.toName = "To";
    header.subject = std::string(80, 's');  // cut to its 72 bytes
    header.dateTime = "05 Jan 96  07:08:58";
    header.destNode = 0x0102;
    header.origNode = 0x0304;
    header.cost = 0x0506;
    header.origNet = 0x0708;
    header.destNet = 0x090A;
    header.dateWritten = 0x11223344;
    header.dateArrived = 0x55667788;
    header.replyTo = 0x0B0C;
    header.attributes = 0x0101;
    header.nextReply = 0x0D0E;
    // The filler is not zero, so the zero expected at offset 164 must have been written by the
    // encoder.
    std::string bytes(190, '\x7F');
    fts::EncodeStoredHeader(header, reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(bytes.substr(0, 5), std::string("From\0", 5));
    EXPECT_EQ(bytes.substr(36, 3), std::string("To\0", 3));
    // A subject of full width ends without a NUL: it fills bytes 72 to 143 and the date starts at
    // 144.
    EXPECT_EQ(bytes.substr(72, 72), std::string(72, 's'));
    // 19 characters and the NUL fill the 20 bytes up to offset 164.
    EXPECT_EQ(bytes.substr(144, 20), std::string("05 Jan 96  07:08:58\0", 20));
    const std::pair<size_t, uint32_t> words[] = {{164, 0},      {166, 0x0102}, {168, 0x0304}, {170, 0x0506},
                                                 {172, 0x0708}, {174, 0x090A}, {184, 0x0B0C}, {186, 0x0101},
                                                 {188, 0x0D0E}};
    for (auto [at, value] : words) EXPECT_EQ(GetU16(At(bytes, at)), value) << at;
    EXPECT_EQ(GetU32(At(bytes, 176)), 0x11223344u);
    EXPECT_EQ(GetU32(At(bytes, 180)), 0x55667788u);
    fts::StoredHeader back = fts::DecodeStoredHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(back.fromName, "From");
    EXPECT_EQ(back.destNet, 0x090A);
    EXPECT_EQ(back.dateArrived, 0x55667788u);
}
