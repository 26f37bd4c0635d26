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
// The error number of a buffer that could not be had (as the log tells it).
constexpr uint16_t kReaderNoBuffer = 203;
// How far back one line is read at most. A board writes lines of at most
// about 255 characters and the scan looks only at a line's last 254; a line
// that runs further back than this is debris (the zeros a crash leaves), and
// the reader takes it as the file's first line.
constexpr uint64_t kMaxBackwardLineReach = 65536;

struct BackwardLineReader {
    platform::File file;
    uint64_t position = 0;  // everything before it is still unread
    std::unique_ptr<unsigned char[]> buffer;
    size_t bufferSize = 0;
    size_t bytesLeft = 0;   // of the buffer, handed out from its end
    platform::Status status;  // the last failure
};

// Opens the file and puts the position at its end. Does nothing while the
// status is set.
void OpenReader(BackwardLineReader& reader, const std::string& path, size_t bufferSize);
// True when nothing is left to read (also after a failed open).
bool ReaderAtStart(const BackwardLineReader& reader);
// The line before the last one handed out, without its CR LF; a longer line
// keeps its last 254 characters. A line longer than kMaxBackwardLineReach is
// not read further back: the reader is then at start. Empty while the status
// is set or at start.
std::string ReadLineBackward(BackwardLineReader& reader);
// Closes the file and frees the buffer; a reader never opened gives 103.
void CloseReader(BackwardLineReader& reader);
// The status, which is cleared.
platform::Status TakeReaderStatus(BackwardLineReader& reader);
