// The bytes of a file, and little-endian numbers in them, read as the tests
// read them: by their own literal offsets, apart from the program's codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// The whole file; `found` tells whether it could be opened.
inline std::string FileBytes(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline uint16_t WordAt(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

inline uint32_t LongAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
