// USERS.BBS, the board's own user file: 1016-byte records, one per user, in
// the order of USERSIDX.BBS. The board rewrites them on every log-on; the
// program reads the language and writes nothing but the security word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace users_bbs {

constexpr size_t kRecordSize = 1016;
constexpr size_t kSecurityOffset = 450;  // unsigned 16-bit, little-endian
constexpr size_t kSecuritySize = 2;
constexpr size_t kLanguageOffset = 915;  // one byte

// The fields of a record that the program reads.
struct UserRecord {
    uint16_t security = 0;
    uint8_t language = 0;
};

UserRecord DecodeUserRecord(const unsigned char* in);

// The two bytes of the security word, the only bytes of the file written.
void EncodeSecurityWord(uint16_t security, unsigned char* out);

// Byte offsets in the file of a record and of its security word.
constexpr uint64_t RecordOffset(uint32_t position) { return uint64_t{position} * kRecordSize; }
constexpr uint64_t SecurityWordOffset(uint32_t position) { return RecordOffset(position) + kSecurityOffset; }

}  // namespace users_bbs
