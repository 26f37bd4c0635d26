// The board's user files: USERSIDX.BBS, LASTCALL.BBS and USERS.BBS.
#pragma once

#include <cstdint>
#include <string>

// The key of a name in USERSIDX.BBS: TextCrc32 of the name trimmed and
// upper-cased.
uint32_t NameCrc(const std::string& name);

// Reads the user index at `path` up to the first record whose name CRC or
// handle CRC is the NameCrc of the name: `recordsRead` counts the records
// read, `found` tells whether the last of them matched. Returns the error of
// the open; a failure after it ends the run.
uint16_t SearchUserIndex(const std::string& path, const std::string& name, uint32_t& recordsRead, bool& found);

// True when USERSIDX.BBS holds a record whose name CRC or handle CRC is the
// NameCrc of the name. Sets UserRecordNumber (the 1-based position found, else
// the records read) and the valid-user flag; a missing index is reported and
// leaves the flag as it was.
bool FindUserInIndex(const std::string& name);

// Sets the handle of CallRecord from the newest of the last four LASTCALL.BBS
// records whose name equals the caller name (blanks trimmed, case counts).
// Ends the run through HaltRun when LASTCALL.BBS cannot be opened.
void FindHandle(const std::string& callerName);

// Sets the language number of CallRecord from the USERS.BBS record at the
// 0-based position; "-1" when USERS.BBS cannot be opened.
void GetUserLanguage(uint32_t position);
