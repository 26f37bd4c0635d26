#include "base/dos_case.h"

namespace {

// Upper case of the bytes 0x80 to 0xA5 in the country table of code page 437.
constexpr unsigned char kCountryUpper[0xA6 - 0x80] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80,  // 80-87
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // 88-8F
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // 90-97
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98-9F
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // A0-A5
};

}  // namespace

unsigned char DosUpperChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0x80 && c <= 0xA5) return kCountryUpper[c - 0x80];
    return c;
}

std::string DosUpperCase(const std::string& text) {
    std::string result = text;
    for (auto& c : result) c = static_cast<char>(DosUpperChar(static_cast<unsigned char>(c)));
    return result;
}

bool IsDosLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5);
}
