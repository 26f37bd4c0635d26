// The DOS country case table of code page 437: the one upper-casing of names
// and texts that every part of the program uses.
#pragma once

#include <string>

// a to z become A to Z; the bytes 0x80 to 0xA5 go through the country table.
unsigned char DosUpperChar(unsigned char c);
std::string DosUpperCase(const std::string& text);

// A letter: A to Z, a to z, and the accented letters of the country table
// (0x80 to 0x9A and 0xA0 to 0xA5); the currency signs and the function sign
// between them are none.
bool IsDosLetter(unsigned char c);
