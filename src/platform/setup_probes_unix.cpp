#include "platform/setup_probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos_files.h"

namespace platform {

namespace {

// A byte that no program of the board locks (the drop files' lock is the
// next one), within reach of file systems whose locks take 32-bit offsets.
constexpr off_t kProbeOffset = 0x7FFFFFFE;

}  // namespace

LockSupport ProbeByteRangeLocks(const std::string& dosPath) {
    uint16_t error = 0;
    const std::string hostPath = HostPath(dosPath, error);
    if (error) return LockSupport::Unknown;
    const int handle = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) return LockSupport::Unknown;
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kProbeOffset;
    lock.l_len = 1;
    LockSupport support = LockSupport::Works;
    if (fcntl(handle, F_OFD_SETLK, &lock) != 0) {
        // A lock held by another is a lock that works.
        support = (errno == EAGAIN || errno == EACCES) ? LockSupport::Works : LockSupport::NotSupported;
    } else {
        lock.l_type = F_UNLCK;
        fcntl(handle, F_OFD_SETLK, &lock);
    }
    close(handle);
    return support;
}

bool OthersCanWriteDirectory(const std::string& dosPath, std::string& who) {
    uint16_t error = 0;
    std::string hostPath = HostPath(dosPath, error);
    if (error) return false;
    if (hostPath.empty()) hostPath = ".";
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (st.st_mode & S_IWOTH) {
        who = std::string("every account (mode ") + mode + ")";
        return true;
    }
    if ((st.st_mode & S_IWGRP) && st.st_gid != getgid()) {
        // The number, not the name: a static program has no name service.
        who = "the group " + std::to_string(st.st_gid) + " (mode " + std::string(mode) + ")";
        return true;
    }
    return false;
}

}  // namespace platform
