// What --check says a board with nodes on several hosts needs of the file
// system its shared files are on.
#include <gtest/gtest.h>

#include "run/check_file_systems.h"
#include "support/status_test.h"

// Feeds hand-made mount descriptions straight to FileSystemAdvice, so no network mount is needed.
// For each one it checks how severe the finding is, a telling part of its text, and that the text
// opens with the file system's name and mount point.
TEST(FileSystemAdvice, EachNetworkFileSystemGetsWhatTheBoardNeedsThere) {
    using platform::FileSystemKind;
    struct Case {
        FileSystemKind kind;
        const char* name;
        const char* type;
        // Mount options joined by commas; the version, lock and cache settings in them decide
        // between rows of the same kind.
        const char* options;
        FileSystemFinding::Level level;
        // A fragment that must occur somewhere in the text, not the whole text. To check two
        // fragments of one finding, repeat the row, as the GlusterFS pair does.
        const char* says;
    };
    // An option that keeps locks on the host outweighs the rest: NFS with vers=3 is a warning, but
    // vers=3,nolock is a problem, and nobrl makes a problem of an SMB mount that is otherwise
    // fine. A bare nfs4 with no vers= must still be reported as version 4.
    const Case cases[] = {
        {FileSystemKind::GlusterFs, "GlusterFS", "fuse.glusterfs", "rw", FileSystemFinding::kWarning,
         "performance.write-behind, performance.stat-prefetch, performance.quick-read and performance.open-behind off"},
        {FileSystemKind::GlusterFs, "GlusterFS", "fuse.glusterfs", "rw", FileSystemFinding::kWarning,
         "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0"},
        {FileSystemKind::Nfs, "NFS", "nfs4", "rw,vers=4.2,local_lock=none", FileSystemFinding::kFine,
         "version 4.2: a lock makes its client read the file afresh; the locks suffice"},
        {FileSystemKind::Nfs, "NFS", "nfs4", "rw", FileSystemFinding::kFine, "version 4:"},
        {FileSystemKind::Nfs, "NFS", "nfs", "rw,vers=3", FileSystemFinding::kWarning, "need NFS version 4 or later"},
        {FileSystemKind::Nfs, "NFS", "nfs", "rw,vers=3,nolock", FileSystemFinding::kProblem,
         "its locks stay on this host (nolock)"},
        {FileSystemKind::Nfs, "NFS", "nfs4", "rw,vers=4.1,local_lock=posix", FileSystemFinding::kProblem,
         "(local_lock=posix)"},
        {FileSystemKind::Smb, "SMB", "cifs", "rw,vers=3.1.1,cache=strict", FileSystemFinding::kFine, "cache=strict"},
        {FileSystemKind::Smb, "SMB", "cifs", "rw,vers=3.0,cache=none", FileSystemFinding::kFine, "cache=none"},
        {FileSystemKind::Smb, "SMB", "cifs", "rw,vers=3.1.1,cache=loose", FileSystemFinding::kWarning,
         "cache=strict or cache=none"},
        {FileSystemKind::Smb, "SMB", "cifs", "rw,vers=2.1,cache=strict", FileSystemFinding::kWarning, "need SMB 3"},
        {FileSystemKind::Smb, "SMB", "cifs", "rw,vers=3.1.1,cache=strict,nobrl", FileSystemFinding::kProblem,
         "its locks stay on this host (nobrl)"},
        {FileSystemKind::OtherFuse, "FUSE (sshfs)", "fuse.sshfs", "rw", FileSystemFinding::kWarning,
         "byte-range locks that every host sees, caches that a lock refreshes and an fsync that reaches the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.options);
        platform::FileSystemInfo info;
        info.kind = c.kind;
        info.name = c.name;
        info.type = c.type;
        info.options = c.options;
        // The same for every row, since the prefix check below spells it out.
        info.mountPoint = "/srv/bbs";
        const FileSystemFinding finding = FileSystemAdvice(info);
        EXPECT_EQ(finding.level, c.level) << finding.text;
        EXPECT_NE(finding.text.find(c.says), std::string::npos) << finding.text;
        // rfind from position 0 can match only at the start, so this is a prefix test: an SMB
        // row's text must begin "SMB at /srv/bbs".
        EXPECT_EQ(finding.text.rfind(std::string(c.name) + " at /srv/bbs", 0), 0u) << finding.text;
    }
}
