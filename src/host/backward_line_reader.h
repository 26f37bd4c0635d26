// Reads a text file line by line from its end towards its start, one block
// at a time, so that only the lines asked for are ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_files.h"

constexpr size_t kMinReaderBufferSize = 128;
constexpr size_t kMaxBackwardLineLength = 254;
constexpr uint16_t kReaderNoBuffer = 203;

struct BackwardLineReader {
    platform::File file;
    uint64_t position = 0;  // everything before it is still unread
    std::unique_ptr<unsigned char[]> buffer;
    size_t bufferSize = 0;
    size_t bytesLeft = 0;   // of the buffer, handed out from its end
    uint16_t status = 0;    // the last failure, 0 when none
};

// Opens the file and puts the position at its end. Does nothing while the
// status is set.
void OpenReader(BackwardLineReader& reader, const std::string& path, size_t bufferSize);
// True when nothing is left to read (also after a failed open).
bool ReaderAtStart(const BackwardLineReader& reader);
// The line before the last one handed out, without its CR LF; a longer line
// keeps its last 254 characters. Empty while the status is set or at start.
std::string ReadLineBackward(BackwardLineReader& reader);
// Closes the file and frees the buffer; a reader never opened gives 103.
void CloseReader(BackwardLineReader& reader);
// The status, which is cleared.
uint16_t TakeReaderStatus(BackwardLineReader& reader);
