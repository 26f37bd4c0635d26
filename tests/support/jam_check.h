// Consistency checks of what a run leaves in a message base, read from the
// bytes as another program would read them: a JAM base, and a directory of
// stored netmail messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A JAM base (`basePath` is a host path without extension) is consistent
// when: .JHR begins with a whole header info; .JDX holds whole 8-byte
// records; every index record (but one of offset 0xFFFFFFFF, a message that
// has no header) points at a whole header past the header info that carries
// the signature and the number base message number + its position, and no
// two records point at one header; the index CRC is that of the header's
// recipient; each header's text lies inside .JDT; the active count is the
// number of headers not marked deleted; and .JHR ends where the last header
// that an index record reaches ends (nothing half-appended behind it).
// Gives one line per fault found; none when the base is consistent.
std::vector<std::string> CheckJamBase(const std::string& basePath);

// The messages of a JAM base as bytes (header with its subfields, then the
// text), in the order of .JDX, so that a test can see that none changed.
std::vector<std::string> JamMessageBytes(const std::string& basePath);

struct NetmailCheck {
    std::vector<std::string> problems;  // half-written or half-named messages
    std::vector<std::string> messages;  // names of the stored messages (*.msg)
    std::vector<std::string> workFiles;  // work files left behind (no extension)
};
// Every N.msg file (any case) of the directory is a whole stored message: a
// 190-byte header and a text that ends in its one 0 byte; the to name, from
// name and subject fields each end in a 0 byte; a name that is not a number
// is a problem; a work file of a save cut off (eight hexadecimal characters,
// no extension) is listed, as nothing reads it.
NetmailCheck CheckNetmailDirectory(const std::string& hostDirectory);
