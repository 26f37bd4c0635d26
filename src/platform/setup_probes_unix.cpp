/*
 * Judges a directory by its mode and group: the DOS path is turned into a host path, stat reads
 * the entry, and the write bit for others is tested before the group's.
 */
#include "platform/setup_probes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos_files.h"

namespace platform {

// `who` is set only when the answer is true; false also covers a path that cannot be mapped or is
// no directory.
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
