// The file system of a path on a Linux host: statfs for the type number,
// the mount table for the FUSE subtype and the options.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>

#include "platform/dos_files.h"
#include "platform/file_system.h"

namespace platform {

namespace {

uint16_t LookUpError(int err) {
    switch (err) {
        case ENOENT: return kDosFileNotFound;
        case EACCES:
        case EPERM: return kDosAccessDenied;
        default: return kDosPathNotFound;
    }
}

// The mount of `hostPath` on device `device`: of the entries of the device
// (bind mounts give several), the one of the longest mount point that holds
// the path.
bool FindMount(const std::string& hostPath, dev_t device, MountEntry& found) {
    std::ifstream table("/proc/self/mountinfo");
    bool any = false;
    size_t best = 0;
    for (std::string line; std::getline(table, line);) {
        MountEntry entry;
        if (!ParseMountInfoLine(line, entry) || entry.major != major(device) || entry.minor != minor(device)) continue;
        const std::string& point = entry.mountPoint;
        const bool holds = hostPath.compare(0, point.size(), point) == 0 &&
                           (point == "/" || hostPath.size() == point.size() || hostPath[point.size()] == '/');
        if (!any || (holds && point.size() >= best)) {
            found = entry;
            any = true;
            if (holds) best = point.size();
        }
    }
    return any;
}

}  // namespace

Status FileSystemOf(const std::string& dosPath, FileSystemInfo& info) {
    uint16_t error = 0;
    std::string host = HostPath(dosPath, error);
    if (error) return Failed(error, "opening", dosPath);
    if (host.empty()) host.push_back('.');
    struct statfs fs;
    struct stat st;
    while (statfs(host.c_str(), &fs) != 0 || stat(host.c_str(), &st) != 0) {
        // A file not made yet is on the file system of its directory.
        const size_t slash = host.find_last_of('/', host.size() > 1 ? host.size() - 2 : 0);
        if (errno != ENOENT || slash == std::string::npos) return Failed(LookUpError(errno), "opening", dosPath);
        host.resize(slash == 0 ? 1 : slash);
    }
    info = FileSystemByMagic(static_cast<uint64_t>(fs.f_type));
    MountEntry entry;
    if (FindMount(host, st.st_dev, entry)) ApplyMountEntry(info, entry);
    return Succeeded();
}

}  // namespace platform
