// A large file read in place: its bytes shown to the program straight from
// the host's cache, without a copy into a buffer (the purge reads a user
// file of millions of records this way).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos_files.h"

namespace platform {

struct FileView {
    const unsigned char* bytes = nullptr;
    uint64_t length = 0;
};

// Shows the first `length` bytes of the open file (the file's size when it
// was taken). An error when the host cannot show it so; the file can then
// still be read through ReadFile.
Status OpenFileView(File& file, uint64_t length, FileView& view);
void CloseFileView(FileView& view);

// Runs `read`, which reads bytes of the view. When a byte cannot be had (the
// file was cut short meanwhile by another program, or the disk failed),
// `read` is left at that point and the result is error 100 (reading, with no
// path: the caller names the file). So that leaving
// it is sound, `read` holds nothing that needs its destructor run (no
// strings or vectors of its own) and changes only plain values outside.
Status ReadFromView(const FileView& view, const std::function<void()>& read);

}  // namespace platform
