/*
 * Describes file systems from numbers and text handed in by the caller, making no system call
 * itself. One table gives the name and kind for a type number, and also says where a link count
 * can be believed. A description is built in two steps: FileSystemByMagic starts it from the
 * number, then ApplyMountEntry refines it with a line that ParseMountInfoLine took apart. The
 * second step tests the kind set by the first, so the order matters.
 */
#include "platform/file_system.h"

#include <sstream>
#include <vector>

namespace platform {

namespace {

struct KnownFileSystem {
    uint64_t magic;
    const char* name;
    FileSystemKind kind;
    // An erase of the name, or a rename over it, drops the link count of a
    // file open there to 0 at once.
    bool countsLinksAtOnce = false;
};

// Searched from the top by number, so a number may stand here once, while a name may repeat. A row
// without the fourth value makes WhatLinkCountTells answer AskTheName.
constexpr KnownFileSystem kKnown[] = {
    {0xEF53, "ext4", FileSystemKind::Local, true},  // ext2, ext3 and ext4 share it
    {0x58465342, "XFS", FileSystemKind::Local, true},
    {0x9123683E, "Btrfs", FileSystemKind::Local, true},
    {0x2FC12FC1, "ZFS", FileSystemKind::Local},
    {0xF2F52010, "F2FS", FileSystemKind::Local, true},
    {0x01021994, "tmpfs", FileSystemKind::Local, true},
    {0x858458F6, "ramfs", FileSystemKind::Local},
    {0x794C7630, "overlayfs", FileSystemKind::Local},
    {0x52654973, "ReiserFS", FileSystemKind::Local},
    {0x3153464A, "JFS", FileSystemKind::Local},
    {0x4D44, "FAT", FileSystemKind::Local},
    {0x2011BAB0, "exFAT", FileSystemKind::Local},
    {0x5346544E, "NTFS", FileSystemKind::Local},
    {0x6969, "NFS", FileSystemKind::Nfs},
    {0xFF534D42, "SMB (cifs)", FileSystemKind::Smb},
    {0xFE534D42, "SMB", FileSystemKind::Smb},
    {0x517B, "SMB (smbfs)", FileSystemKind::Smb},
    {0x65735546, "FUSE", FileSystemKind::OtherFuse},
    {0x00C36400, "CephFS", FileSystemKind::OtherNetwork},
    {0x6B414653, "AFS", FileSystemKind::OtherNetwork},
    {0x5346414F, "AFS", FileSystemKind::OtherNetwork},
    {0x01021997, "9p", FileSystemKind::OtherNetwork},
    {0x0BD00BD0, "Lustre", FileSystemKind::OtherNetwork},
    {0x01161970, "GFS2", FileSystemKind::OtherNetwork},
    {0x7461636F, "OCFS2", FileSystemKind::OtherNetwork},
};

// Undoes the octal escapes of mountinfo (a blank is "\040").
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within a byte: "\040" gives 0 * 64 + 4 * 8 +
        // 0 = 32, and "\377" gives 255.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

LinkCountTells WhatLinkCountTells(bool ownName, uint64_t magic, uint64_t linkCount) {
    // With several names, the count cannot tell which of them are left.
    if (!ownName || linkCount > 1) return LinkCountTells::AskTheName;
    for (const KnownFileSystem& known : kKnown)
        if (known.magic == magic && known.countsLinksAtOnce)
            return linkCount == 0 ? LinkCountTells::NameGone : LinkCountTells::NameLeadsHere;
    // Also reached with magic 0, which no row has.
    return LinkCountTells::AskTheName;
}

FileSystemInfo FileSystemByMagic(uint64_t magic) {
    FileSystemInfo info;
    info.magic = magic;
    for (const KnownFileSystem& known : kKnown)
        if (known.magic == magic) {
            info.name = known.name;
            info.kind = known.kind;
            return info;
        }
    std::ostringstream name;
    name << "type 0x" << std::hex << std::uppercase << magic;
    info.name = name.str();
    return info;
}

bool ParseMountInfoLine(const std::string& line, MountEntry& entry) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream in(line);
    std::vector<std::string> fields;
    // Splitting at blanks is sound because blanks inside a field are escaped; the mount point is
    // therefore unescaped only after the split.
    for (std::string field; in >> field;) fields.push_back(field);
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // The optional fields vary in number, so what follows is found from the dash: with one of them
    // it is at 7 and the type at 8. Without a dash the index equals the field count, and the
    // second test refuses the line.
    if (dash < 6 || dash + 3 > fields.size()) return false;
    const std::string& device = fields[2];
    const size_t colon = device.find(':');
    if (colon == std::string::npos) return false;
    entry.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
    entry.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
    entry.mountPoint = Unescape(fields[4]);
    entry.type = fields[dash + 1];
    entry.options = fields[5];
    // The mount's own options come first, so MountOption finds them before the file system's when
    // both have a name.
    if (dash + 3 < fields.size()) entry.options += "," + fields[dash + 3];
    return true;
}

void ApplyMountEntry(FileSystemInfo& info, const MountEntry& entry) {
    info.type = entry.type;
    info.options = entry.options;
    info.mountPoint = entry.mountPoint;
    // Must precede the general "fuse." case, which would leave the kind at OtherFuse.
    if (entry.type == "fuse.glusterfs") {
        info.kind = FileSystemKind::GlusterFs;
        info.name = "GlusterFS";
    } else if (info.kind == FileSystemKind::OtherFuse && entry.type == "fuseblk") {
        info.kind = FileSystemKind::Local;  // a disk of this host through FUSE (ntfs-3g)
        info.name = "FUSE on a block device";
    } else if (info.kind == FileSystemKind::OtherFuse && entry.type.rfind("fuse.", 0) == 0) {
        info.name = "FUSE (" + entry.type.substr(5) + ")";
    } else if (info.kind == FileSystemKind::Local && entry.type.rfind("ext", 0) == 0) {
        info.name = entry.type;  // ext2, ext3 or ext4
    }
}

std::string MountOption(const std::string& options, const std::string& name, bool* present) {
    if (present) *present = false;
    std::istringstream in(options);
    for (std::string option; std::getline(in, option, ',');) {
        if (option == name) {
            if (present) *present = true;
            return std::string();
        }
        // The '=' test keeps "vers" from matching "version=3"; for "vers=4.2" the value starts at
        // 5.
        if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 && option[name.size()] == '=') {
            if (present) *present = true;
            return option.substr(name.size() + 1);
        }
    }
    return std::string();
}

}  // namespace platform
