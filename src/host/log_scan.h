// The backward scan of the board's log for the call that just ended: did the
// caller drop carrier, did the sysop hang up, and who was it.
#pragma once

#include <optional>
#include <string>

constexpr size_t kLogReadBlockSize = 1024;

// Reads the board's log back to the start of its last call and fills
// CallRecord: caller name, drop time and date, dropped, incomplete, lines
// read. A call without a log-on line is an incomplete connection. Read errors
// are reported; the scan never ends the run.
void ScanLog();

// True when the name's first character is not a letter (A to Z, a to z or an
// accented letter of code page 437), or occurs in the bad-name mask. The name
// is not empty.
bool IsBadName(const std::string& name);

// The first configured NODROP text (blanks trimmed, not empty) that occurs in
// the line.
std::optional<std::string> MatchNoDrop(const std::string& line);
