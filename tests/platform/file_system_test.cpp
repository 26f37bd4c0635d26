// Telling file systems apart: the statfs type number, the mount table's
// entry that refines it, and the options read from it.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/status_test.h"

using platform::FileSystemKind;

// The type number alone settles name and kind. A number not in the table still gets a usable name,
// made from the number itself in hex, and the kind Unknown.
TEST(FileSystem, NamedByItsTypeNumber) {
    struct Case {
        uint64_t magic;
        const char* name;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {0xEF53, "ext4", FileSystemKind::Local},         {0x01021994, "tmpfs", FileSystemKind::Local},
        {0x58465342, "XFS", FileSystemKind::Local},      {0x6969, "NFS", FileSystemKind::Nfs},
        {0xFE534D42, "SMB", FileSystemKind::Smb},        {0xFF534D42, "SMB (cifs)", FileSystemKind::Smb},
        {0x65735546, "FUSE", FileSystemKind::OtherFuse}, {0x00C36400, "CephFS", FileSystemKind::OtherNetwork},
        {0x1234ABCD, "type 0x1234ABCD", FileSystemKind::Unknown},
    };
    for (const Case& c : cases) {
        const platform::FileSystemInfo info = platform::FileSystemByMagic(c.magic);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.kind, c.kind) << c.name;
    }
}

// Three of the four rows share the number 0x65735546, so the number alone would call them all
// FUSE. The type field of the mount line tells them apart, and may even change the kind, as
// fuseblk becomes Local.
TEST(FileSystem, TheMountTableTellsTheFuseSubtypeAndTheOptions) {
    struct Case {
        const char* line;
        uint64_t magic;
        const char* mountPoint;
        const char* name;
        FileSystemKind kind;
        const char* options;
    };
    // In a mount line the mount's own options stand before the lone dash; the type, the source and
    // the file system's options follow it. Both lists are joined with a comma, own options first,
    // which is why rw appears twice. Optional fields such as shared:33 may come before the dash
    // and must be skipped. A space in a path is written as \040 and has to be decoded.
    const Case cases[] = {
        {"61 29 0:52 / /srv/bbs rw,relatime shared:33 - fuse.glusterfs 10.0.0.1:/board "
         "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072",
         0x65735546, "/srv/bbs", "GlusterFS", FileSystemKind::GlusterFs,
         "rw,relatime,rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072"},
        {"70 29 0:60 / /mnt/my\\040board rw,relatime - nfs4 server:/export rw,vers=4.2,rsize=1048576,local_lock=none",
         0x6969, "/mnt/my board", "NFS", FileSystemKind::Nfs, "rw,relatime,rw,vers=4.2,rsize=1048576,local_lock=none"},
        {"80 29 0:70 / /mnt/ssh rw - fuse.sshfs host:/ rw,user_id=0", 0x65735546, "/mnt/ssh", "FUSE (sshfs)",
         FileSystemKind::OtherFuse, "rw,rw,user_id=0"},
        {"81 29 8:17 / /mnt/win rw - fuseblk /dev/sdb1 rw", 0x65735546, "/mnt/win", "FUSE on a block device",
         FileSystemKind::Local, "rw,rw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        platform::MountEntry entry;
        ASSERT_TRUE(platform::ParseMountInfoLine(c.line, entry));
        EXPECT_EQ(entry.mountPoint, c.mountPoint);
        platform::FileSystemInfo info = platform::FileSystemByMagic(c.magic);
        // The number gives a first answer and the entry then refines it in place, so the two calls
        // have to come in this order.
        platform::ApplyMountEntry(info, entry);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.options, c.options);
    }
    // Text without the expected fields, or with none at all, is refused by the return value and
    // does not end the test run.
    platform::MountEntry entry;
    EXPECT_FALSE(platform::ParseMountInfoLine("not a line of the table", entry));
    EXPECT_FALSE(platform::ParseMountInfoLine("", entry));
}

// An option without a value and a missing option both give an empty string; only the present flag
// tells them apart. The flag may be left out by callers that need just the value.
TEST(FileSystem, OptionsAreFoundByName) {
    bool present = false;
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,cache=strict,nobrl", "vers", &present), "3.1.1");
    EXPECT_TRUE(present);
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,cache=strict,nobrl", "cache"), "strict");
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,nobrl", "nobrl", &present), "");
    EXPECT_TRUE(present);
    // Names are compared whole: nobrlx begins with nobrl, yet it is another option. The flag was
    // true from the call before, so this also shows that it is cleared.
    EXPECT_EQ(platform::MountOption("rw,nobrlx,xvers=4", "nobrl", &present), "");
    EXPECT_FALSE(present);
    // The same at the other end: nfsvers ends in vers but must not answer for it.
    EXPECT_EQ(platform::MountOption("rw,nfsvers=3", "vers", &present), "");
    EXPECT_FALSE(present);
}

// The link count of an open file answers for its own name only on the local
// file systems that drop it at an erase or a rename over the name.
TEST(FileSystem, WhatTheLinkCountOfAnOpenFileTells) {
    using platform::LinkCountTells;
    // A row gives whether the name asked about is the very one the file was opened by, the type
    // number of the file system and the link count, then what may be concluded from them.
    struct Case {
        bool ownName;
        uint64_t magic;
        uint64_t links;
        LinkCountTells tells;
    };
    constexpr uint64_t kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994,
                       kF2fs = 0xF2F52010, kNfs = 0x6969, kSmb = 0xFE534D42, kFuse = 0x65735546,
                       kOverlay = 0x794C7630, kUnknown = 0x1234ABCD;
    // Taking ext4 with its own name: 1 link means the name leads here, 0 that it is gone, and 2
    // leaves it open which name was lost. For network, FUSE, overlay or unknown types no count is
    // enough, not even 0 or 1, so the name itself has to be looked up.
    const Case cases[] = {
        {true, kExt4, 1, LinkCountTells::NameLeadsHere},  {true, kExt4, 0, LinkCountTells::NameGone},
        {true, kXfs, 1, LinkCountTells::NameLeadsHere},   {true, kBtrfs, 0, LinkCountTells::NameGone},
        {true, kTmpfs, 1, LinkCountTells::NameLeadsHere}, {true, kF2fs, 1, LinkCountTells::NameLeadsHere},
        // A second name (a purge's ZMTUSR.$$$) may outlive this one.
        {true, kExt4, 2, LinkCountTells::AskTheName},
        // Found in another case or through a link, or asked of another name.
        {false, kExt4, 1, LinkCountTells::AskTheName},    {false, kExt4, 0, LinkCountTells::AskTheName},
        // Clients that keep an erased open file under a name of their own,
        // or report counts of their own.
        {true, kNfs, 1, LinkCountTells::AskTheName},      {true, kNfs, 0, LinkCountTells::AskTheName},
        {true, kSmb, 1, LinkCountTells::AskTheName},      {true, kFuse, 1, LinkCountTells::AskTheName},
        {true, kFuse, 0, LinkCountTells::AskTheName},     {true, kOverlay, 1, LinkCountTells::AskTheName},
        {true, kUnknown, 1, LinkCountTells::AskTheName},  {true, 0, 1, LinkCountTells::AskTheName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::WhatLinkCountTells(c.ownName, c.magic, c.links), c.tells)
            << std::hex << c.magic << " " << c.links << (c.ownName ? " own name" : "");
}
