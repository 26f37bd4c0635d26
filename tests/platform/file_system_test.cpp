// Telling file systems apart: the statfs type number, the mount table's
// entry that refines it, and the options read from it.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/status_test.h"

using platform::FileSystemKind;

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

TEST(FileSystem, TheMountTableTellsTheFuseSubtypeAndTheOptions) {
    struct Case {
        const char* line;
        uint64_t magic;
        const char* mountPoint;
        const char* name;
        FileSystemKind kind;
        const char* options;
    };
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
        platform::ApplyMountEntry(info, entry);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.options, c.options);
    }
    platform::MountEntry entry;
    EXPECT_FALSE(platform::ParseMountInfoLine("not a line of the table", entry));
    EXPECT_FALSE(platform::ParseMountInfoLine("", entry));
}

TEST(FileSystem, OptionsAreFoundByName) {
    bool present = false;
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,cache=strict,nobrl", "vers", &present), "3.1.1");
    EXPECT_TRUE(present);
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,cache=strict,nobrl", "cache"), "strict");
    EXPECT_EQ(platform::MountOption("rw,vers=3.1.1,nobrl", "nobrl", &present), "");
    EXPECT_TRUE(present);
    EXPECT_EQ(platform::MountOption("rw,nobrlx,xvers=4", "nobrl", &present), "");
    EXPECT_FALSE(present);
    EXPECT_EQ(platform::MountOption("rw,nfsvers=3", "vers", &present), "");
    EXPECT_FALSE(present);
}
