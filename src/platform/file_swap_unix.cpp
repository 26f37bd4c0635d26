// A file's content swapped under its name on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/directory_cache.h"
#include "platform/file_swap.h"
#include "platform/file_system.h"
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

// `to` is linked to or renamed over by `act(source, name, destination, target)`.
template <typename Act>
uint16_t MoveName(const std::string& fromDosPath, const std::string& toDosPath, Act act) {
    CacheOperation operation;
    ReachedPath source, destination;
    if (uint16_t error = ReachPath(fromDosPath, LinkRule::OwnLinks, source)) return error;
    if (uint16_t error = ReachPath(toDosPath, LinkRule::OwnLinks, destination)) return error;
    const std::string target = NameToCreate(destination);
    std::string name;
    if (int err = TryExistingNames(source, name, [&](const std::string& candidate) {
            return act(source.directory(), source.At(candidate), destination.directory(), destination.At(target));
        }))
        return ErrorOf(err);
    NoteAdded(destination, target);
    return kDosOk;
}

}  // namespace

Status LinkFile(const std::string& existingDosPath, const std::string& newDosPath) {
    return Checked(MoveName(existingDosPath, newDosPath,
                            [](int from, const std::string& name, int to, const std::string& target) {
                                return linkat(from, name.c_str(), to, target.c_str(), 0) == 0;
                            }),
                   "renaming", existingDosPath);
}

Status ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath) {
    CacheOperation operation;
    std::string moved;
    ReachedPath source;
    const uint16_t error =
        MoveName(fromDosPath, toDosPath, [&](int from, const std::string& name, int to, const std::string& target) {
            moved = name;
            return renameat(from, name.c_str(), to, target.c_str()) == 0;
        });
    if (!error && ReachPath(fromDosPath, LinkRule::OwnLinks, source) == 0) NoteRemoved(source, moved);
    return Checked(error, "renaming", fromDosPath);
}

void StartWritingToDisk(File& file) {
    if (file.IsOpen()) sync_file_range(file.handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

namespace {

// The statfs type number of the file system of an open file, asked once per
// device in a run; 0 when it cannot be told.
uint64_t FileSystemMagic(int handle, dev_t device) {
    static std::map<dev_t, uint64_t> known;
    const auto hit = known.find(device);
    if (hit != known.end()) return hit->second;
    struct statfs fs;
    if (fstatfs(handle, &fs) != 0) return 0;
    return known[device] = static_cast<uint64_t>(fs.f_type);
}

}  // namespace

bool NameStillOpensFile(File& file, const std::string& dosPath) {
    struct stat opened, named;
    if (fstat(file.handle, &opened) != 0) return true;
    // On a local disk the file's own count of names often tells, with no
    // round trip to the name.
    const bool ownName = file.openedByOwnName && file.name == dosPath;
    switch (WhatLinkCountTells(ownName, ownName ? FileSystemMagic(file.handle, opened.st_dev) : 0,
                               static_cast<uint64_t>(opened.st_nlink))) {
        case LinkCountTells::NameGone: return false;
        case LinkCountTells::NameLeadsHere: return true;
        case LinkCountTells::AskTheName: break;
    }
    CacheOperation operation;
    ReachedPath reached;
    if (ReachPath(dosPath, LinkRule::AnyLink, reached) != 0) return true;
    std::string name;
    const int err = TryExistingNames(reached, name, [&](const std::string& candidate) {
        return fstatat(reached.directory(), reached.At(candidate).c_str(), &named, 0) == 0;
    });
    // An erased file is no longer the one the name stands for.
    if (err) return err != ENOENT;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace platform
