/*
 * Answers the host's file operations from a map of DOS paths to byte strings, and turns a process
 * exit into a C++ exception. An open file's handle is an index into one shared slot table, where a
 * slot points straight at the string in the map and keeps its own read position. The map and the
 * slots therefore have to be emptied together. The table of functions takes effect once it is
 * installed, and a target then refills the map before each run.
 */
#include "memory_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/dos_case.h"
#include "platform/host_services.h"

namespace fuzzing {

namespace {

using namespace platform;

struct OpenMemoryFile {
    // Null marks a free slot. Otherwise it points at a string owned by the map, whose entries stay
    // in place when others are added.
    const std::string* bytes = nullptr;
    uint64_t position = 0;
};

std::vector<OpenMemoryFile> handles;

// An exact match wins; only then are the keys compared in upper case, so of two keys differing in
// case alone the first in map order is found.
std::map<std::string, std::string>::iterator Lookup(const std::string& dosPath) {
    auto& files = MemoryFiles();
    auto exact = files.find(dosPath);
    if (exact != files.end()) return exact;
    const std::string wanted = DosUpperCase(dosPath);
    for (auto it = files.begin(); it != files.end(); ++it)
        if (DosUpperCase(it->first) == wanted) return it;
    return files.end();
}

OpenMemoryFile* Find(File& file) {
    // A default, closed or outdated handle ends here as "not open" instead of indexing outside the
    // table.
    if (file.handle < 0 || static_cast<size_t>(file.handle) >= handles.size()) return nullptr;
    OpenMemoryFile& open = handles[static_cast<size_t>(file.handle)];
    return open.bytes ? &open : nullptr;
}

uint16_t Open(File& file, const std::string& dosPath, OpenMode mode) {
    file = File{};
    auto found = Lookup(dosPath);
    if (found == MemoryFiles().end()) return kDosFileNotFound;
    // The lookup comes first, so a missing path reports "not found" in any mode. ReadWrite is let
    // through, and the refusal then comes from Write.
    if (mode != OpenMode::Read && mode != OpenMode::ReadOwnLinks && mode != OpenMode::ReadWrite)
        return kDosAccessDenied;  // writes are refused
    size_t slot = 0;
    while (slot < handles.size() && handles[slot].bytes) ++slot;
    // Growing the table may move the slots, so a pointer from Find must not be kept across an
    // Open.
    if (slot == handles.size()) handles.emplace_back();
    handles[slot] = OpenMemoryFile{&found->second, 0};
    file.handle = static_cast<int>(slot);
    file.name = dosPath;
    return kDosOk;
}

uint16_t Close(File& file) {
    OpenMemoryFile* open = Find(file);
    if (!open) return kDosFileNotOpen;
    *open = OpenMemoryFile{};
    file.handle = -1;
    return kDosOk;
}

uint16_t Read(File& file, void* buffer, size_t count, size_t& got) {
    got = 0;
    OpenMemoryFile* open = Find(file);
    if (!open) return kDosFileNotOpen;
    const uint64_t size = open->bytes->size();
    // With 10 bytes, position 8 and count 4, got becomes 2. At or past the end it stays 0, and the
    // read still succeeds.
    if (open->position < size) got = static_cast<size_t>(std::min<uint64_t>(count, size - open->position));
    if (got) std::memcpy(buffer, open->bytes->data() + open->position, got);
    open->position += got;
    return kDosOk;
}

uint16_t Write(File&, const void*, size_t) { return kDosAccessDenied; }

uint16_t Seek(File& file, uint64_t offset) {
    OpenMemoryFile* open = Find(file);
    if (!open) return kDosFileNotOpen;
    // Not checked against the size: a position past the end is kept, and reads there give no
    // bytes.
    open->position = offset;
    return kDosOk;
}

uint16_t SeekToEnd(File& file, uint64_t* newOffset) {
    OpenMemoryFile* open = Find(file);
    if (!open) return kDosFileNotOpen;
    open->position = open->bytes->size();
    if (newOffset) *newOffset = open->position;
    return kDosOk;
}

uint16_t Size(File& file, uint64_t& size) {
    OpenMemoryFile* open = Find(file);
    if (!open) return kDosFileNotOpen;
    size = open->bytes->size();
    return kDosOk;
}

uint16_t Refused(File&) { return kDosAccessDenied; }
uint16_t RefusedLock(File&, uint64_t, uint64_t, bool) { return kDosInvalidFunction; }
uint16_t RefusedName(const std::string&) { return kDosAccessDenied; }
uint16_t RefusedRename(const std::string&, const std::string&) { return kDosAccessDenied; }

PathKind Probe(const std::string& dosPath) {
    return Lookup(dosPath) != MemoryFiles().end() ? PathKind::PlainFile : PathKind::Missing;
}

uint16_t SizeByName(const std::string& dosPath, uint64_t& size) {
    auto found = Lookup(dosPath);
    if (found == MemoryFiles().end()) return kDosFileNotFound;
    size = found->second.size();
    return kDosOk;
}

uint16_t CreateUnique(const std::string&, File& file, std::string& dosName) {
    file = File{};
    dosName.clear();
    return kDosAccessDenied;
}

// Succeeds with an empty list, even when the map holds files that would match.
uint16_t Search(const std::string&, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    return kDosOk;
}

const FileServices kMemoryServices = {
    .open = Open,
    .close = Close,
    .read = Read,
    .write = Write,
    .seek = Seek,
    .seekToEnd = SeekToEnd,
    .size = Size,
    .truncate = Refused,
    .flush = Refused,
    .lockRange = RefusedLock,
    .erase = RefusedName,
    .rename = RefusedRename,
    .probe = Probe,
    .makeDirectory = RefusedName,
    .sizeByName = SizeByName,
    .createUnique = CreateUnique,
    .search = Search,
};

[[noreturn]] void ThrowEnd(int exitCode) { throw ProcessEnded{exitCode}; }

void ExitThrows(int exitCode) { ThrowEnd(exitCode); }

// Outlives CatchProcessEnds, which hands out its address.
ProcessServices processServices;

}  // namespace

std::map<std::string, std::string>& MemoryFiles() {
    static std::map<std::string, std::string> files;
    return files;
}

std::map<std::string, std::string>& FreshMemoryFiles() {
    // A slot left over would point at a string that the next line destroys.
    handles.clear();
    MemoryFiles().clear();
    return MemoryFiles();
}

void ServeMemoryFiles() { InstallFileServices(&kMemoryServices); }

void CatchProcessEnds() {
    // Starts from the current table, so that only the exit entry changes.
    processServices = CurrentProcessServices();
    processServices.exit = ExitThrows;
    InstallProcessServices(&processServices);
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    // Aborts directly rather than through the process services, so that a target's catch of
    // ProcessEnded cannot swallow the failure.
    std::abort();
}

void SilenceConsole() {
    const int nowhere = open("/dev/null", O_WRONLY);
    // Only descriptor 1 is redirected; the message that Require writes to stderr still shows.
    if (nowhere >= 0) dup2(nowhere, 1);
}

}  // namespace fuzzing
