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
    platform::Status status = platform::SeekFile(reader.file, reader.position);
    if (!status) status = platform::ReadFile(reader.file, reader.buffer.get(), static_cast<size_t>(block), got);
    if (!status && got != block) status = platform::Failed(platform::kDosDiskReadError, "reading", reader.file.name);
    if (status) {
        reader.status = status;
        return kLineFeed;
    }
    while (got > 0 && reader.buffer[got - 1] == kEndOfFileMark) --got;
    if (got == 0) return kLineFeed;
    reader.bytesLeft = got - 1;
    return reader.buffer[got - 1];
}

}  // namespace

void OpenReader(BackwardLineReader& reader, const std::string& path, size_t bufferSize) {
    if (reader.status) return;
    reader.position = 0;
    reader.bytesLeft = 0;
    if (platform::Status status = platform::OpenFile(reader.file, path, platform::OpenMode::Read)) {
        reader.status = status;
        return;
    }
    uint64_t size = 0;
    if (platform::Status status = platform::FileSize(reader.file, size)) {
        reader.status = status;
        return;
    }
    reader.bufferSize = std::max(bufferSize, kMinReaderBufferSize);
    reader.buffer.reset(new (std::nothrow) unsigned char[reader.bufferSize]);
    if (!reader.buffer) {
        reader.status = platform::Status{kReaderNoBuffer, platform::Refusal::kNoMemory, "reading", path};
        return;
    }
    reader.position = size;
}

bool ReaderAtStart(const BackwardLineReader& reader) { return reader.position == 0 && reader.bytesLeft == 0; }

std::string ReadLineBackward(BackwardLineReader& reader) {
    std::string line;
    if (reader.status || ReaderAtStart(reader)) return line;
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
    if (reader.status) return;
    reader.status = platform::CloseFile(reader.file);
    reader.buffer.reset();
    reader.bytesLeft = 0;
}

platform::Status TakeReaderStatus(BackwardLineReader& reader) {
    platform::Status status = reader.status;
    reader.status = platform::Succeeded();
    return status;
}
