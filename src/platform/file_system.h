// Which file system a file is on: a local disk, or one that nodes on other
// hosts share (GlusterFS, NFS, SMB), with the mount options that decide
// whether a lock taken on one host is seen, and its data fresh, on another.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

enum class FileSystemKind {
    Unknown,
    Local,      // a disk or memory of this host
    GlusterFs,  // GlusterFS through its FUSE client
    Nfs,
    Smb,        // SMB or CIFS through the kernel's client
    OtherFuse,  // a FUSE file system of some other kind
    OtherNetwork,
};

struct FileSystemInfo {
    FileSystemKind kind = FileSystemKind::Unknown;
    std::string name;     // for people: "ext4", "GlusterFS", "NFS", ...
    uint64_t magic = 0;   // the statfs type number
    std::string type;     // as the mount table names it ("fuse.glusterfs", "nfs4"); may be empty
    std::string options;  // the mount's options and the file system's own, joined by commas
    std::string mountPoint;
};

// What the link count of an open file tells, without a look at the name,
// of whether a name still leads to it. Only for the name it was opened by,
// found as spelled and not through a link (`ownName`), and only on a local
// file system whose erase and rename over a name drop the count of the file
// at once (by the statfs type number `magic`): a count of 0 is a file that
// was erased or replaced, 1 one that still has that name, since nothing
// renames these files away and no second name of them outlives the first
// (a purge erases ZMTUSR.$$$ before the new file takes the name). Anywhere else (a network or FUSE file system, whose
// clients keep or rename a file that is open, overlayfs, a file system not
// known) and for a file with more names, the name must be asked.
enum class LinkCountTells { NameGone, NameLeadsHere, AskTheName };
LinkCountTells WhatLinkCountTells(bool ownName, uint64_t magic, uint64_t linkCount);

// The file system of a statfs type number.
FileSystemInfo FileSystemByMagic(uint64_t magic);

// One line of /proc/self/mountinfo: the device, where it is mounted, the
// type and the options (mount options, then the file system's own).
struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint, type, options;
};
bool ParseMountInfoLine(const std::string& line, MountEntry& entry);

// Refines what the type number told with the mount table's entry: the FUSE
// subtype (GlusterFS) and the options.
void ApplyMountEntry(FileSystemInfo& info, const MountEntry& entry);

// The value of option `name` ("vers" in "rw,vers=4.2,cache=strict"), empty
// when it is not there; `present` tells a bare option ("nolock") apart.
std::string MountOption(const std::string& options, const std::string& name, bool* present = nullptr);

// The file system of the file or directory at `dosPath` (its directory when
// the file does not exist): 0, or the DOS error of the look-up.
Status FileSystemOf(const std::string& dosPath, FileSystemInfo& info);

}  // namespace platform
