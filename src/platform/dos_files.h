// File services of the DOS platform as the rest of the program sees them.
//
// Every path given here is a DOS path as the program builds it (drive letters,
// backslashes, plain concatenation). It becomes a host path only inside this
// folder, at the moment of the file operation. Every operation answers with a
// status: the DOS error number (0 = success), the operation and the DOS path
// of the file; nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// Keeps the directories a run reaches open, with what is known of their
// entries, until the process ends, so that each is found once per run
// rather than once per file operation. The program calls it at the start;
// false closes them and keeps none from then on.
void KeepDirectoriesForRun(bool keep = true);

// Host path of a DOS path, or empty with `error` set (3 for an unmapped drive).
std::string HostPath(const std::string& dosPath, uint16_t& error);

// The directory part of a DOS path with its closing separator ("X:" for a
// name on a drive; empty for a bare name).
std::string DirectoryPart(const std::string& dosPath);

// A path made full for display: relative paths get the current directory in
// front; a path with a drive or a leading separator is shown as written.
std::string FullPath(const std::string& dosPath);

// Every mode but Read follows no symbolic link (at any component of the
// path) that belongs neither to the user the program runs as nor to root:
// such an open fails with 5, and nothing is created or cut at the link's
// target.
enum class OpenMode {
    Read,       // existing file, read only
    ReadOwnLinks,  // as Read, under the rule on links: text that goes into a message
    ReadWrite,  // existing file, read and write, nothing denied to others
    Create,     // create or truncate, read and write
    Append,     // existing file; every write goes to its end in one piece
    CreateNew,  // a new file only (error 5 when one exists); writes as Append
};

struct File {
    int handle = -1;
    std::string name;  // the DOS path it was opened by
    // Found under its last name exactly as spelled, and not through a link:
    // the name was the file's own entry when it was opened.
    bool openedByOwnName = false;
    bool IsOpen() const { return handle >= 0; }
};

Status OpenFile(File& file, const std::string& dosPath, OpenMode mode);
Status CloseFile(File& file);

// Reads up to `count` bytes at the current position; `got` tells how many came.
Status ReadFile(File& file, void* buffer, size_t count, size_t& got);
// Reads exactly `count` bytes; a short read is error 100.
Status ReadExact(File& file, void* buffer, size_t count);
// Writes all `count` bytes at the current position (error 101 when short).
Status WriteFile(File& file, const void* buffer, size_t count);
Status SeekFile(File& file, uint64_t offset);
Status SeekToEnd(File& file, uint64_t* newOffset = nullptr);
Status FileSize(File& file, uint64_t& size);
// Cuts the file at the current position.
Status TruncateFile(File& file);
// Flushes the file's buffers to the disk.
Status FlushFile(File& file);

// Exclusive byte-range lock seen by every other process: 0, 33 when another
// holds it, 1 when the file system has no lock support.
Status TryLockRange(File& file, uint64_t offset, uint64_t length);
Status ReleaseLockRange(File& file, uint64_t offset, uint64_t length);

// Whole-file helpers for small text files.
Status ReadWholeFile(const std::string& dosPath, std::string& contents);

Status EraseFile(const std::string& dosPath);
// Renames a file; never replaces an existing one (error 5 then).
Status RenameFile(const std::string& fromDosPath, const std::string& toDosPath);

enum class PathKind { Missing, PlainFile, Directory };
PathKind ProbePath(const std::string& dosPath);
// True for an existing file that is not a directory.
bool FileExists(const std::string& dosPath);
bool DirectoryExists(const std::string& dosPath);
Status MakeDirectory(const std::string& dosPath);
// Size of a file by name; error 2 when missing.
Status FileSizeByName(const std::string& dosPath, uint64_t& size);

// DOS function 5Ah: creates a new file of eight upper-case hexadecimal
// characters in `dosDirectory` (which ends in a separator or is empty for the
// current directory), opened read-write; `dosName` receives its DOS path.
Status CreateUniqueFile(const std::string& dosDirectory, File& file, std::string& dosName);

// Makes a new file holding `contents` without ever replacing one: written
// under a unique name in the same directory, then renamed into place, so that
// it appears whole. When another process made it first, theirs is kept and
// `created` is false.
Status CreateFileOnce(const std::string& dosPath, const std::string& contents, bool& created);

struct DirectoryEntry {
    std::string name;  // as stored on the host
    bool hidden = false;
};
// Files (never directories) of the directory of `dosPattern` whose names match
// its last component, with DOS wildcards * and ?, without regard to case.
Status SearchDirectory(const std::string& dosPattern, std::vector<DirectoryEntry>& entries);

}  // namespace platform
