// The file services the program calls, each through the table of entries in
// force, and the services made of several of them.
#include "platform/dos_files.h"

#include "base/dos_path.h"
#include "platform/host_process.h"
#include "platform/host_services.h"

namespace platform {

namespace {

const FileServices* fileServices = &kNativeFileServices;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const FileServices& CurrentFileServices() { return *fileServices; }
void InstallFileServices(const FileServices* services) {
    fileServices = services ? services : &kNativeFileServices;
}

std::string DirectoryPart(const std::string& dosPath) {
    size_t cut = dosPath.find_last_of("\\/");
    if (cut != std::string::npos) return dosPath.substr(0, cut + 1);
    return HasDriveLetter(dosPath) ? dosPath.substr(0, 2) : std::string();
}

std::string FullPath(const std::string& dosPath) {
    if (HasDriveLetter(dosPath) || (!dosPath.empty() && IsSeparator(dosPath[0]))) return dosPath;
    return CurrentDirectory() + dosPath;
}

uint16_t OpenFile(File& file, const std::string& dosPath, OpenMode mode) {
    return fileServices->open(file, dosPath, mode);
}

uint16_t CloseFile(File& file) { return fileServices->close(file); }

uint16_t ReadFile(File& file, void* buffer, size_t count, size_t& got) {
    return fileServices->read(file, buffer, count, got);
}

uint16_t ReadExact(File& file, void* buffer, size_t count) {
    size_t got = 0;
    if (uint16_t error = ReadFile(file, buffer, count, got)) return error;
    return got == count ? kDosOk : kDosDiskReadError;
}

uint16_t WriteFile(File& file, const void* buffer, size_t count) {
    return fileServices->write(file, buffer, count);
}

uint16_t SeekFile(File& file, uint64_t offset) { return fileServices->seek(file, offset); }
uint16_t SeekToEnd(File& file, uint64_t* newOffset) { return fileServices->seekToEnd(file, newOffset); }
uint16_t FileSize(File& file, uint64_t& size) { return fileServices->size(file, size); }
uint16_t TruncateFile(File& file) { return fileServices->truncate(file); }
uint16_t FlushFile(File& file) { return fileServices->flush(file); }

uint16_t TryLockRange(File& file, uint64_t offset, uint64_t length) {
    return fileServices->lockRange(file, offset, length, true);
}

uint16_t ReleaseLockRange(File& file, uint64_t offset, uint64_t length) {
    return fileServices->lockRange(file, offset, length, false);
}

uint16_t ReadWholeFile(const std::string& dosPath, std::string& contents) {
    contents.clear();
    File file;
    if (uint16_t error = OpenFile(file, dosPath, OpenMode::Read)) return error;
    char block[65536];
    for (;;) {
        size_t got = 0;
        if (uint16_t error = ReadFile(file, block, sizeof block, got)) {
            CloseFile(file);
            return error;
        }
        if (got == 0) break;
        contents.append(block, got);
    }
    return CloseFile(file);
}

uint16_t EraseFile(const std::string& dosPath) { return fileServices->erase(dosPath); }

uint16_t RenameFile(const std::string& fromDosPath, const std::string& toDosPath) {
    return fileServices->rename(fromDosPath, toDosPath);
}

PathKind ProbePath(const std::string& dosPath) { return fileServices->probe(dosPath); }

bool FileExists(const std::string& dosPath) { return ProbePath(dosPath) == PathKind::PlainFile; }

bool DirectoryExists(const std::string& dosPath) {
    if (dosPath.empty()) return true;
    return ProbePath(dosPath) == PathKind::Directory;
}

uint16_t MakeDirectory(const std::string& dosPath) { return fileServices->makeDirectory(dosPath); }

uint16_t FileSizeByName(const std::string& dosPath, uint64_t& size) {
    return fileServices->sizeByName(dosPath, size);
}

uint16_t CreateUniqueFile(const std::string& dosDirectory, File& file, std::string& dosName) {
    return fileServices->createUnique(dosDirectory, file, dosName);
}

uint16_t CreateFileOnce(const std::string& dosPath, const std::string& contents, bool& created) {
    created = false;
    const std::string directory = DirectoryPart(dosPath);
    File scratch;
    std::string scratchName;
    if (uint16_t error = CreateUniqueFile(directory, scratch, scratchName)) return error;
    uint16_t error = contents.empty() ? uint16_t{kDosOk} : WriteFile(scratch, contents.data(), contents.size());
    // On the disk before the rename shows it: a name must never lead to a
    // file that a power cut leaves empty.
    if (!error) error = FlushFile(scratch);
    const uint16_t closeError = CloseFile(scratch);
    if (!error) error = closeError;
    if (!error) error = RenameFile(scratchName, dosPath);
    if (!error) {
        created = true;
        return kDosOk;
    }
    EraseFile(scratchName);
    return FileExists(dosPath) ? uint16_t{kDosOk} : error;
}

uint16_t SearchDirectory(const std::string& dosPattern, std::vector<DirectoryEntry>& entries) {
    return fileServices->search(dosPattern, entries);
}

}  // namespace platform
