// LASTCALL.BBS: the board's record of its latest calls, newest last, from
// which a caller's handle is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lastcall {

// 118-byte records; the name and the handle are a length byte and up to 35
// characters each.
constexpr size_t kRecordSize = 118;
constexpr size_t kName = 1;
constexpr size_t kHandle = 37;
constexpr size_t kTextChars = 35;

struct Record {
    std::string name;
    std::string handle;
};
Record DecodeRecord(const unsigned char* in);

}  // namespace lastcall

// Sets the handle of CallRecord from the newest of the last four LASTCALL.BBS
// records whose name equals the caller name (blanks trimmed, case counts).
// Ends the run through HaltRun when LASTCALL.BBS cannot be opened.
void FindHandle(const std::string& callerName);

// LASTCALL.BBS in SystemDir.
std::string LastCallPath();
