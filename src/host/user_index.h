// The board's user files: USERSIDX.BBS and USERS.BBS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"

namespace usersidx {

// USERSIDX.BBS: 8-byte records, the CRC of the name, then that of the handle.
constexpr size_t kRecordSize = 8;
constexpr size_t kNameCrc = 0;
constexpr size_t kHandleCrc = 4;

struct Record {
    uint32_t nameCrc = 0;
    uint32_t handleCrc = 0;
};
Record DecodeRecord(const unsigned char* in);

}  // namespace usersidx

// The key of a name in USERSIDX.BBS: TextCrc32 of the name trimmed and
// upper-cased.
uint32_t NameCrc(const std::string& name);

// Reads the user index at `path` up to the first record whose name CRC or
// handle CRC is the NameCrc of the name: `recordsRead` counts the records
// read, `found` tells whether the last of them matched. A name that is empty
// once trimmed matches no record (nor the empty handle of a user without
// one). Returns the error of the open; a failure after it ends the run.
platform::Status SearchUserIndex(const std::string& path, const std::string& name, uint32_t& recordsRead, bool& found);

// True when USERSIDX.BBS holds a record whose name CRC or handle CRC is the
// NameCrc of the name. Sets UserRecordNumber (the 1-based position found, else
// the records read) and the valid-user flag; a missing index is reported and
// leaves the flag as it was.
bool FindUserInIndex(const std::string& name);
// The same look-up; no value when the index could not be opened, so that the
// caller cannot be told a user or not.
std::optional<bool> LookUpUserInIndex(const std::string& name);

// Sets the language number of CallRecord from the USERS.BBS record at the
// 0-based position; "-1" when USERS.BBS cannot be opened.
void GetUserLanguage(uint32_t position);

// USERSIDX.BBS in UserIndexDir.
std::string UserIndexPath();
