// Code page 437: the characters of its bytes, and the text that a host editor
// saved as UTF-8 read back as CP437.
#pragma once

#include <string>

// The character that the byte shows (U+263A for 0x01 ... U+25A0 for 0xFE);
// 0x00 gives 0 and the bytes 0x20 to 0x7E give themselves.
char32_t Cp437Character(unsigned char byte);

// A file that the sysop wrote: when it is valid UTF-8 and holds at least one
// multi-byte character, the CP437 text it spells (a character that CP437
// lacks becomes "?", a byte-order mark at the start is dropped); any other
// file comes back byte for byte.
std::string SysopTextToCp437(const std::string& bytes);
