// Little-endian numbers in the bytes of a file, read as the tests read them:
// by their own literal offsets, apart from the program's codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t WordAt(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

inline uint32_t LongAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
