#include "host/backward_line_reader.h"

#include <algorithm>
#include <new>

namespace {

constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfFileMark = 0x1A;

// The byte before the last one handed out; a line feed stands for the start
// of the file and for a block that held nothing but end-of-file marks.
unsigned char NextByteBackward(BackwardLineReader& reader) {
    if (reader.bytesLeft > 0) return reader.buffer[--reader.bytesLeft];
    if (reader.position == 0) return kLineFeed;
    const uint64_t block = std::min<uint64_t>(reader.bufferSize, reader.position);
    reader.position -= block;
    size_t got = 0;
    uint16_t error = platform::SeekFile(reader.file, reader.position);
    if (!error) error = platform::ReadFile(reader.file, reader.buffer.get(), static_cast<size_t>(block), got);
    if (!error && got != block) error = platform::kDosDiskReadError;
    if (error) {
        reader.status = error;
        return kLineFeed;
    }
    while (got > 0 && reader.buffer[got - 1] == kEndOfFileMark) --got;
    if (got == 0) return kLineFeed;
    reader.bytesLeft = got - 1;
    return reader.buffer[got - 1];
}

}  // namespace

void OpenReader(BackwardLineReader& reader, const std::string& path, size_t bufferSize) {
    if (reader.status != 0) return;
    reader.position = 0;
    reader.bytesLeft = 0;
    if (uint16_t error = platform::OpenFile(reader.file, path, platform::OpenMode::Read)) {
        reader.status = error;
        return;
    }
    uint64_t size = 0;
    if (uint16_t error = platform::FileSize(reader.file, size)) {
        reader.status = error;
        return;
    }
    reader.bufferSize = std::max(bufferSize, kMinReaderBufferSize);
    reader.buffer.reset(new (std::nothrow) unsigned char[reader.bufferSize]);
    if (!reader.buffer) {
        reader.status = kReaderNoBuffer;
        return;
    }
    reader.position = size;
}

bool ReaderAtStart(const BackwardLineReader& reader) { return reader.position == 0 && reader.bytesLeft == 0; }

std::string ReadLineBackward(BackwardLineReader& reader) {
    std::string line;
    if (reader.status != 0 || ReaderAtStart(reader)) return line;
    // Taken backwards: the first bytes taken are the end of the line.
    uint64_t taken = 0;
    for (unsigned char byte = NextByteBackward(reader); byte != kLineFeed; byte = NextByteBackward(reader)) {
        if (line.size() < kMaxBackwardLineLength) line.push_back(static_cast<char>(byte));
        if (++taken == kMaxBackwardLineReach) {
            // Whatever lies before is not read: the reader is at start.
            reader.position = 0;
            reader.bytesLeft = 0;
            break;
        }
    }
    std::reverse(line.begin(), line.end());
    NextByteBackward(reader);  // the CR of the line before (nothing at start)
    return line;
}

void CloseReader(BackwardLineReader& reader) {
    if (reader.status != 0) return;
    reader.status = platform::CloseFile(reader.file);
    reader.buffer.reset();
    reader.bytesLeft = 0;
}

uint16_t TakeReaderStatus(BackwardLineReader& reader) {
    uint16_t status = reader.status;
    reader.status = 0;
    return status;
}
