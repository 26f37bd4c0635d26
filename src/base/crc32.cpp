/*
 * Computes a table-driven CRC-32, one byte at a time, with the three public functions differing
 * only in start value and case folding.
 */
#include "base/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        // For n = 128, seven shifts bring the bit down to 1 and the eighth step leaves 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[n] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Crc(uint32_t crc, const std::string& text, bool lowerCase) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Only A to Z are folded; accented CP437 letters enter unchanged.
        if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        crc = kTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

}  // namespace

uint32_t TextCrc32(const std::string& text) { return Crc(kCrc32Preset, text, false); }
uint32_t LowerCaseCrc32(const std::string& text) { return Crc(kCrc32Preset, text, true); }
uint32_t ContinueCrc32(uint32_t crc, const std::string& text) { return Crc(crc, text, false); }
