// The host's file and process services as two tables of entries, one entry per
// operation. The program reaches the host only through these tables, so a test
// can put entries of its own in front of the host's (a failure at a chosen
// call, a clock that never waits, an end of the process that a fuzzer
// survives). Each host has one source file that fills
// the native tables (dos_files_unix.cpp, host_process_unix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/host_process.h"

namespace platform {

struct FileServices {
    uint16_t (*open)(File& file, const std::string& dosPath, OpenMode mode);
    uint16_t (*close)(File& file);
    uint16_t (*read)(File& file, void* buffer, size_t count, size_t& got);
    uint16_t (*write)(File& file, const void* buffer, size_t count);
    uint16_t (*seek)(File& file, uint64_t offset);
    uint16_t (*seekToEnd)(File& file, uint64_t* newOffset);
    uint16_t (*size)(File& file, uint64_t& size);
    uint16_t (*truncate)(File& file);
    uint16_t (*flush)(File& file);
    // `lock` false releases the range.
    uint16_t (*lockRange)(File& file, uint64_t offset, uint64_t length, bool lock);
    uint16_t (*erase)(const std::string& dosPath);
    uint16_t (*rename)(const std::string& fromDosPath, const std::string& toDosPath);
    PathKind (*probe)(const std::string& dosPath);
    uint16_t (*makeDirectory)(const std::string& dosPath);
    uint16_t (*sizeByName)(const std::string& dosPath, uint64_t& size);
    uint16_t (*createUnique)(const std::string& dosDirectory, File& file, std::string& dosName);
    uint16_t (*search)(const std::string& dosPattern, std::vector<DirectoryEntry>& entries);
};

struct ProcessServices {
    void (*sleep)(int milliseconds);
    int64_t (*monotonic)();
    // The local date and time of day.
    LocalTime (*now)();
    // The end of the process with the exit code, once the terminal is put
    // back; it does not return.
    void (*exit)(int exitCode);
};

// The host's own entries.
extern const FileServices kNativeFileServices;
extern const ProcessServices kNativeProcessServices;

// The entries in force; the native ones unless a test put others in place.
const FileServices& CurrentFileServices();
const ProcessServices& CurrentProcessServices();
// Puts a table in place (nullptr: the native one again). The table must live
// as long as it is in place.
void InstallFileServices(const FileServices* services);
void InstallProcessServices(const ProcessServices* services);

}  // namespace platform
