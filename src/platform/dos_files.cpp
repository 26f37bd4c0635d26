// The file services the program calls, each through the table of entries in
// force, and the services made of several of them.
#include "platform/dos_files.h"

#include "base/dos_path.h"
#include "platform/host_process.h"
#include "platform/host_services.h"

namespace platform {

namespace {

// Turns requests on paths, open files and whole files into calls through one shared table of
// functions, and gives each result back as a Status that names the action and the file. The table
// pointer is shared by the whole process, so a newly installed table serves all later calls, even
// those on a File opened before. The larger services are built from the small ones and follow the
// table too. A Status tests true when it holds a failure, so steps return early on a true one and
// go on while it is false.
const FileServices* fileServices = &kNativeFileServices;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const FileServices& CurrentFileServices() { return *fileServices; }
// Null puts the native table back, so the pointer is never null. Only the address is kept, so the
// table must outlive its use here.
void InstallFileServices(const FileServices* services) {
    fileServices = services ? services : &kNativeFileServices;
}

// The separator stays in the result, so a name can be appended directly: C:\A\B.TXT gives C:\A\,
// C:B.TXT gives C: and B.TXT gives an empty string.
std::string DirectoryPart(const std::string& dosPath) {
    size_t cut = dosPath.find_last_of("\\/");
    if (cut != std::string::npos) return dosPath.substr(0, cut + 1);
    return HasDriveLetter(dosPath) ? dosPath.substr(0, 2) : std::string();
}

// A drive letter alone is enough to leave the path unchanged, so C:B.TXT gets no directory. The
// join adds no separator and relies on CurrentDirectory() to end in one.
std::string FullPath(const std::string& dosPath) {
    if (HasDriveLetter(dosPath) || (!dosPath.empty() && IsSeparator(dosPath[0]))) return dosPath;
    return CurrentDirectory() + dosPath;
}

namespace {

const char* OpenOperation(OpenMode mode) {
    return mode == OpenMode::Create || mode == OpenMode::CreateNew ? "creating" : "opening";
}

}  // namespace

Status OpenFile(File& file, const std::string& dosPath, OpenMode mode) {
    return Checked(fileServices->open(file, dosPath, mode), OpenOperation(mode), dosPath);
}

Status CloseFile(File& file) {
    const std::string name = file.name;  // taken before the close, whatever it leaves of the record
    return Checked(fileServices->close(file), "closing", name);
}

Status ReadFile(File& file, void* buffer, size_t count, size_t& got) {
    return Checked(fileServices->read(file, buffer, count, got), "reading", file.name);
}

// A short read is a failure here, where ReadFile succeeds and leaves the count to its caller: 10
// bytes got of 128 gives kDosDiskReadError, with the buffer already partly filled.
Status ReadExact(File& file, void* buffer, size_t count) {
    size_t got = 0;
    if (Status status = ReadFile(file, buffer, count, got)) return status;
    return got == count ? Succeeded() : Failed(kDosDiskReadError, "reading", file.name);
}

Status WriteFile(File& file, const void* buffer, size_t count) {
    return Checked(fileServices->write(file, buffer, count), "writing", file.name);
}

Status SeekFile(File& file, uint64_t offset) { return Checked(fileServices->seek(file, offset), "seeking", file.name); }
Status SeekToEnd(File& file, uint64_t* newOffset) {
    return Checked(fileServices->seekToEnd(file, newOffset), "seeking", file.name);
}
Status FileSize(File& file, uint64_t& size) { return Checked(fileServices->size(file, size), "reading", file.name); }
Status TruncateFile(File& file) { return Checked(fileServices->truncate(file), "writing", file.name); }
Status FlushFile(File& file) { return Checked(fileServices->flush(file), "writing", file.name); }

Status TryLockRange(File& file, uint64_t offset, uint64_t length) {
    return Checked(fileServices->lockRange(file, offset, length, true), "locking", file.name);
}

Status ReleaseLockRange(File& file, uint64_t offset, uint64_t length) {
    return Checked(fileServices->lockRange(file, offset, length, false), "unlocking", file.name);
}

// After a failed read, contents still holds the blocks appended so far, so it is complete only on
// success.
Status ReadWholeFile(const std::string& dosPath, std::string& contents) {
    contents.clear();
    File file;
    if (Status status = OpenFile(file, dosPath, OpenMode::Read)) return status;
    char block[65536];
    for (;;) {
        size_t got = 0;
        if (Status status = ReadFile(file, block, sizeof block, got)) {
            CloseFile(file).Ignore();  // read only: the read's failure is the one to tell
            return status;
        }
        // Only a read of zero bytes ends the loop; a block shorter than the buffer does not.
        if (got == 0) break;
        contents.append(block, got);
    }
    return CloseFile(file);
}

Status EraseFile(const std::string& dosPath) { return Checked(fileServices->erase(dosPath), "erasing", dosPath); }

Status RenameFile(const std::string& fromDosPath, const std::string& toDosPath) {
    return Checked(fileServices->rename(fromDosPath, toDosPath), "renaming", fromDosPath);
}

PathKind ProbePath(const std::string& dosPath) { return fileServices->probe(dosPath); }

bool FileExists(const std::string& dosPath) { return ProbePath(dosPath) == PathKind::PlainFile; }

bool DirectoryExists(const std::string& dosPath) {
    // DirectoryPart gives an empty string for a bare name, meaning the current directory, so no
    // probe is made.
    if (dosPath.empty()) return true;
    return ProbePath(dosPath) == PathKind::Directory;
}

Status MakeDirectory(const std::string& dosPath) {
    return Checked(fileServices->makeDirectory(dosPath), "creating", dosPath);
}

Status FileSizeByName(const std::string& dosPath, uint64_t& size) {
    return Checked(fileServices->sizeByName(dosPath, size), "reading", dosPath);
}

Status CreateUniqueFile(const std::string& dosDirectory, File& file, std::string& dosName) {
    return Checked(fileServices->createUnique(dosDirectory, file, dosName), "creating", dosDirectory);
}

// Success means that dosPath exists, not that it holds these contents; created is true only when
// this call's own file was renamed into place.
Status CreateFileOnce(const std::string& dosPath, const std::string& contents, bool& created) {
    created = false;
    const std::string directory = DirectoryPart(dosPath);
    File scratch;
    std::string scratchName;
    if (Status status = CreateUniqueFile(directory, scratch, scratchName)) return status.During("creating", dosPath);
    Status status = contents.empty() ? Succeeded() : WriteFile(scratch, contents.data(), contents.size());
    // On the disk before the rename shows it: a name must never lead to a
    // file that a power cut leaves empty.
    if (!status) status = FlushFile(scratch);
    // The close runs even after a failed write or flush, and comes before the rename or erase by
    // name.
    status = FirstFailure(status, CloseFile(scratch));
    if (!status) status = RenameFile(scratchName, dosPath);
    if (!status) {
        created = true;
        return Succeeded();
    }
    // The scratch file is the failure's leftover; one that stays is only a stray file.
    EraseFile(scratchName).Ignore();
    // Whichever step failed, a plain file found at dosPath makes the result a success with created
    // still false.
    return FileExists(dosPath) ? Succeeded() : status.During("creating", dosPath);
}

Status SearchDirectory(const std::string& dosPattern, std::vector<DirectoryEntry>& entries) {
    return Checked(fileServices->search(dosPattern, entries), "searching", dosPattern);
}

}  // namespace platform
