// Text helpers shared by every part: CP437 bytes in std::string.
#pragma once

#include <cstdint>
#include <string>

#include "base/dos_case.h"

// Removes every character of code 32 or below from both ends.
std::string Trim(const std::string& text);
// Removes trailing blanks only.
std::string TrimRightBlanks(const std::string& text);
// Removes blanks (code 32 only) from both ends.
std::string TrimBlanks(const std::string& text);
// Text from outside (a caller's name or handle) as it is written into a
// file: every byte below 32 becomes a blank, so that it can neither end a
// line nor carry a control code.
std::string BlankControlBytes(std::string text);
// Adds blanks on the right up to `width`; never cuts a longer text.
std::string PadRight(const std::string& text, size_t width);
// At most the first `length` characters.
std::string Cut(const std::string& text, size_t length);
// The last two decimal digits of a number, with a leading zero.
std::string TwoDigits(int value);
// Decimal text of a number, without leading zeros or blanks.
std::string Decimal(int64_t value);
// A date as the board logs it with every blank replaced: the one after the
// weekday by ",", the others by "-" ("Mon 12 Feb 96" gives "Mon,12-Feb-96").
std::string DropDateText(const std::string& date);

// A whole number the ordinary way: optional sign, then decimal digits or "$"
// and hexadecimal digits. False for anything else or nothing; values beyond
// the range of int64 saturate.
bool ParseWholeNumber(const std::string& text, int64_t& value);
