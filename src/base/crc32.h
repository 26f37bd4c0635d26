// The CRC-32 of the message bases and the board's user index.
#pragma once

#include <cstdint>
#include <string>

// Reflected polynomial 0xEDB88320, register preset to 0xFFFFFFFF, no final
// inversion.
uint32_t TextCrc32(const std::string& text);
constexpr uint32_t kCrc32Preset = 0xFFFFFFFFu;
// The register after `text` has gone through it, from `crc` (the preset, or
// what an earlier piece left): TextCrc32 of a text given in pieces.
uint32_t ContinueCrc32(uint32_t crc, const std::string& text);
// The same over the text with A to Z turned into a to z.
uint32_t LowerCaseCrc32(const std::string& text);
