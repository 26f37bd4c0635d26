// Little-endian fields and length-prefixed texts of on-disk records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t GetU16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t GetU32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
inline void PutU16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void PutU32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// A text field: a length byte, then `capacity` character bytes. Reading takes
// at most `capacity` characters whatever the length byte says.
inline std::string GetLengthText(const unsigned char* at, size_t capacity) {
    size_t length = at[0];
    if (length > capacity) length = capacity;
    return std::string(reinterpret_cast<const char*>(at + 1), length);
}
// Writes the text cut to `capacity`; the bytes behind it become zero.
inline void PutLengthText(unsigned char* at, size_t capacity, const std::string& text) {
    size_t length = text.size() < capacity ? text.size() : capacity;
    at[0] = static_cast<unsigned char>(length);
    for (size_t i = 0; i < capacity; ++i)
        at[1 + i] = i < length ? static_cast<unsigned char>(text[i]) : 0;
}
