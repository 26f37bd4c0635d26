// A file's content swapped under its name on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_swap.h"
#include "platform/link_guard.h"

namespace platform {

namespace {

uint16_t ErrorOf(int err) {
    switch (err) {
        case ENOENT: return kDosFileNotFound;
        case ENOTDIR: return kDosPathNotFound;
        case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
        case ENOSPC: case EDQUOT: case EIO: return kDosDiskWriteError;
        default: return kDosAccessDenied;
    }
}

}  // namespace

uint16_t LinkFile(const std::string& existingDosPath, const std::string& newDosPath) {
    uint16_t error = 0;
    const std::string from = HostPath(existingDosPath, error);
    if (error) return error;
    const std::string to = HostPath(newDosPath, error);
    if (error) return error;
    GuardedName source, destination;
    if (!source.Reach(from) || !destination.Reach(to)) return ErrorOf(errno);
    if (linkat(source.directory(), source.name(), destination.directory(), destination.name(), 0) != 0)
        return ErrorOf(errno);
    return kDosOk;
}

uint16_t ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath) {
    uint16_t error = 0;
    const std::string from = HostPath(fromDosPath, error);
    if (error) return error;
    const std::string to = HostPath(toDosPath, error);
    if (error) return error;
    GuardedName source, destination;
    if (!source.Reach(from) || !destination.Reach(to)) return ErrorOf(errno);
    if (renameat(source.directory(), source.name(), destination.directory(), destination.name()) != 0)
        return ErrorOf(errno);
    return kDosOk;
}

void StartWritingToDisk(File& file) {
    if (file.IsOpen()) sync_file_range(file.handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool NameStillOpensFile(File& file, const std::string& dosPath) {
    uint16_t error = 0;
    const std::string path = HostPath(dosPath, error);
    struct stat opened, named;
    if (error || fstat(file.handle, &opened) != 0) return true;
    // An erased file is no longer the one the name stands for.
    if (stat(path.c_str(), &named) != 0) return errno != ENOENT;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace platform
