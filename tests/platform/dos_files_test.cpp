/*
 * Drives the DOS-style file calls against a scratch directory on the host and checks both the
 * status numbers they return and what is left on the disk. The fixture binds drive Q to that
 * directory through an environment variable, so a path such as Q:\DIR\FILE.DAT is looked up there
 * without regard to case. Tests mostly lay out files straight on the host, call the platform
 * functions, then look at the result from either side. The last test also installs fault plans to
 * show the order of flush and rename.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "platform/file_swap.h"
#include "support/status_test.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zemot-files-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("ZEMOT_DRIVE_Q", root_.c_str(), 1);
        // Drive R must have no directory, whatever the environment of the run holds: the path test
        // counts on it being unknown.
        unsetenv("ZEMOT_DRIVE_R");
    }
    void TearDown() override {
        unsetenv("ZEMOT_DRIVE_Q");
        fs::remove_all(root_);
    }
    // Writes through the standard library and not through the calls under test, with the case of
    // the name kept as given. Parent directories come first, since an ofstream would silently fail
    // without them.
    void Make(const std::string& relative, const std::string& contents = "") {
        fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative, std::ios::binary) << contents;
    }
    std::string root_;
};

}  // namespace

TEST_F(HostFiles, DosPathsBecomeHostPaths) {
    Make("Ra/System/USERS.BBS");
    Make("Ra/System/users.bbs.bak");
    // Two names that differ only in case: a lookup that ignored case from the start could not tell
    // them apart.
    Make("Exact/a.txt");
    Make("Exact/A.TXT");
    uint16_t error = 0;
    struct Case { std::string dos, host; };
    const Case cases[] = {
        {"Q:\\RA\\SYSTEM\\USERS.BBS", root_ + "/Ra/System/USERS.BBS"},
        {"q:\\ra\\system\\users.bbs", root_ + "/Ra/System/USERS.BBS"},
        {"Q:/ra/system/Users.Bbs", root_ + "/Ra/System/USERS.BBS"},
        {"Q:\\RA\\SYSTEM\\ZEMOT.USR", root_ + "/Ra/System/ZEMOT.USR"},  // a new file as spelled
        {"Q:\\exact\\a.txt", root_ + "/Exact/a.txt"},                   // the exact match wins
        {"Q:\\exact\\A.TXT", root_ + "/Exact/A.TXT"},
        {root_ + "\\ra\\SYSTEM\\users.bbs", root_ + "/Ra/System/USERS.BBS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPath(c.dos, error), c.host) << c.dos;
        EXPECT_EQ(error, 0);
    }
    EXPECT_EQ(HostPath("R:\\X.TXT", error), "");
    EXPECT_EQ(error, kDosPathNotFound);
    File file;
    EXPECT_EQ(OpenFile(file, "R:\\X.TXT", OpenMode::Read), kDosPathNotFound);
}

// A name with a drive or a leading backslash comes back untouched; a bare name gets the host's
// current directory and a forward slash put before it.
TEST_F(HostFiles, FullPathsForTheConsole) {
    EXPECT_EQ(FullPath("Q:\\LOGS\\RA.LOG"), "Q:\\LOGS\\RA.LOG");
    EXPECT_EQ(FullPath("\\LOGS\\RA.LOG"), "\\LOGS\\RA.LOG");
    std::string relative = FullPath("RA1.LOG");
    EXPECT_EQ(relative, fs::current_path().string() + "/RA1.LOG");
}

TEST_F(HostFiles, ErrorNumbersAreTheDosOnes) {
    Make("dir/file.dat", "abc");
    File file;
    EXPECT_EQ(OpenFile(file, "Q:\\DIR\\MISSING.DAT", OpenMode::Read), kDosFileNotFound);
    EXPECT_EQ(OpenFile(file, "Q:\\NODIR\\MISSING.DAT", OpenMode::Read), kDosPathNotFound);
    EXPECT_EQ(OpenFile(file, "Q:\\DIR", OpenMode::Read), kDosAccessDenied);
    ASSERT_EQ(OpenFile(file, "Q:\\DIR\\FILE.DAT", OpenMode::ReadWrite), 0);
    char buffer[8];
    // The file holds three bytes and four are asked for; ReadExact treats the shortfall as an
    // error and does not hand back a short count.
    EXPECT_EQ(ReadExact(file, buffer, 4), kDosDiskReadError);  // a record past the end
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(CloseFile(file), kDosFileNotOpen);
    EXPECT_EQ(EraseFile("Q:\\DIR\\MISSING.DAT"), kDosFileNotFound);
    EXPECT_EQ(EraseFile("Q:\\DIR"), kDosAccessDenied);
}

TEST_F(HostFiles, LargeOffsetsAndAppending) {
    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\BIG.LOG", OpenMode::Create), 0);
    // 5 << 30 is 5368709120, above the 4294967296 values that 32 bits can tell apart. An offset
    // cut to 32 bits would land at 1073741824 and the size check below would show it. The ull
    // suffix keeps the shift from overflowing an int.
    const uint64_t far = 5ull << 30;  // past 4 GiB, sparse
    ASSERT_EQ(SeekFile(file, far), 0);
    ASSERT_EQ(WriteFile(file, "end", 3), 0);
    uint64_t size = 0;
    ASSERT_EQ(FileSize(file, size), 0);
    EXPECT_EQ(size, far + 3);
    ASSERT_EQ(SeekFile(file, far), 0);
    char back[3];
    ASSERT_EQ(ReadExact(file, back, 3), 0);
    EXPECT_EQ(std::string(back, 3), "end");
    CloseFile(file).Ignore();
    EraseFile("Q:\\BIG.LOG").Ignore();

    ASSERT_EQ(OpenFile(file, "Q:\\LOG.TXT", OpenMode::Create), 0);
    WriteFile(file, "one\r\n", 5).Ignore();
    CloseFile(file).Ignore();
    // The other case must still find LOG.TXT. If a second file were made instead, the read below
    // would give only the first line.
    ASSERT_EQ(OpenFile(file, "Q:\\log.txt", OpenMode::Append), 0);
    WriteFile(file, "two\r\n", 5).Ignore();
    CloseFile(file).Ignore();
    std::string contents;
    ASSERT_EQ(ReadWholeFile("Q:\\LOG.TXT", contents), 0);
    EXPECT_EQ(contents, "one\r\ntwo\r\n");
}

TEST_F(HostFiles, RenameNeverReplaces) {
    Make("a.msg", "A");
    Make("b.msg", "B");
    EXPECT_EQ(RenameFile("Q:\\A.MSG", "Q:\\B.MSG"), kDosAccessDenied);
    EXPECT_EQ(RenameFile("Q:\\A.MSG", "Q:\\C.Msg"), 0);
    std::string contents;
    ReadWholeFile("Q:\\B.MSG", contents).Ignore();
    EXPECT_EQ(contents, "B");
    ReadWholeFile("Q:\\c.msg", contents).Ignore();
    EXPECT_EQ(contents, "A");
    EXPECT_FALSE(FileExists("Q:\\A.MSG"));
}

// Whether a name still leads to an open file, whatever was done to the name
// since the open: erased, replaced (also as a purge does it, through a
// second name), made anew in the exact case beside the match in another
// case, a link replaced; and a second name of the file, or of another.
TEST_F(HostFiles, ANameStillLeadsToTheOpenFileOrNot) {
    // One row is one history of a name: a file is made and opened, the directory is changed on the
    // host, and a name is then asked about while the file is still open.
    struct Case {
        const char* what;
        const char* opened;  // the host name made and the DOS name opened
        const char* dosName;
        std::function<void(const std::string&)> change;  // done to the directory meanwhile
        const char* asked;   // the DOS name asked of
        bool leads;
    };
    // Used only on names that do not exist yet. An ofstream on an existing name would empty that
    // same file and not put another in its place.
    auto fresh = [](const std::string& path) { std::ofstream(path, std::ios::binary) << "new"; };
    const Case cases[] = {
        {"nothing changed", "F.DAT", "Q:\\F.DAT", [](const std::string&) {}, "Q:\\F.DAT", true},
        {"erased", "F.DAT", "Q:\\F.DAT", [](const std::string& d) { fs::remove(d + "/F.DAT"); }, "Q:\\F.DAT", false},
        {"replaced", "F.DAT", "Q:\\F.DAT",
         [&](const std::string& d) { fresh(d + "/N.TMP"); fs::rename(d + "/N.TMP", d + "/F.DAT"); }, "Q:\\F.DAT",
         false},
        {"replaced as a purge does it", "F.DAT", "Q:\\F.DAT",
         [&](const std::string& d) {
             // The second name raises the link count to two and its removal brings it back to one.
             // Only the rename over F.DAT then takes the last name from the open file.
             fs::create_hard_link(d + "/F.DAT", d + "/F.$$$");
             fs::remove(d + "/F.$$$");
             fresh(d + "/N.TMP");
             fs::rename(d + "/N.TMP", d + "/F.DAT");
         },
         "Q:\\F.DAT", false},
        {"the exact case made beside", "f.dat", "Q:\\F.DAT", [&](const std::string& d) { fresh(d + "/F.DAT"); },
         "Q:\\F.DAT", false},
        {"a link replaced", "T.DAT", "Q:\\L.DAT",
         [&](const std::string& d) { fresh(d + "/N.TMP"); fs::rename(d + "/N.TMP", d + "/L.DAT"); }, "Q:\\L.DAT",
         false},
        {"a second name of the file", "F.DAT", "Q:\\F.DAT",
         [](const std::string& d) { fs::create_hard_link(d + "/F.DAT", d + "/G.DAT"); }, "Q:\\G.DAT", true},
        {"a name of another file", "F.DAT", "Q:\\F.DAT", [&](const std::string& d) { fresh(d + "/G.DAT"); },
         "Q:\\G.DAT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's index, found by pointer subtraction, names its directory: 0 for the first row,
        // 7 for the last. Leftovers of one row cannot disturb the next.
        const std::string dir = root_ + "/" + std::to_string(&c - cases);
        setenv("ZEMOT_DRIVE_Q", dir.c_str(), 1);
        Make(std::to_string(&c - cases) + "/" + c.opened, "old");
        // The open goes through the link and reaches T.DAT. After the change L.DAT is a plain new
        // file while T.DAT still exists, so the answer depends on where the name leads now, not on
        // the open file having lost its name.
        if (std::string(c.dosName) == "Q:\\L.DAT") fs::create_symlink("T.DAT", dir + "/L.DAT");
        File file;
        ASSERT_EQ(OpenFile(file, c.dosName, OpenMode::ReadWrite), 0);
        c.change(dir);
        EXPECT_EQ(NameStillOpensFile(file, c.asked), c.leads);
        CloseFile(file).Ignore();
    }
}

TEST_F(HostFiles, UniqueNamesAreEightHexDigits) {
    File first, second;
    std::string firstName, secondName;
    ASSERT_EQ(CreateUniqueFile("Q:\\", first, firstName), 0);
    ASSERT_EQ(CreateUniqueFile("Q:\\", second, secondName), 0);
    EXPECT_NE(firstName, secondName);
    EXPECT_TRUE(std::regex_match(firstName, std::regex(R"(Q:\\[0-9A-F]{8})"))) << firstName;
    EXPECT_TRUE(FileExists(firstName));
    CloseFile(first).Ignore();
    CloseFile(second).Ignore();
}

TEST_F(HostFiles, SearchMatchesDosWildcardsWithoutCase) {
    Make("mail/1.MSG");
    Make("mail/7.msg");
    Make("mail/README.Msg");
    Make("mail/.hidden.msg");
    Make("mail/notes.txt");
    fs::create_directories(root_ + "/mail/dir.msg");
    // Links that lead to no file are no matches, and no failure either.
    fs::create_symlink(root_ + "/mail/gone", root_ + "/mail/8.msg");
    // This link points at itself, so following it fails with a loop and not with a missing target.
    fs::create_symlink(root_ + "/mail/9.msg", root_ + "/mail/9.msg");
    std::vector<DirectoryEntry> found;
    ASSERT_EQ(SearchDirectory("Q:\\MAIL\\*.MSG", found), 0);
    std::vector<std::string> names;
    for (const auto& entry : found) names.push_back(entry.name + (entry.hidden ? "(hidden)" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.msg(hidden)", "1.MSG", "7.msg", "README.Msg"}));
    // One character may stand before the dot, so 1.MSG and 7.msg fit and README.Msg does not. The
    // links 8.msg and 9.msg fit by name only. The count of 2 also shows that found is replaced,
    // not added to.
    ASSERT_EQ(SearchDirectory("Q:\\mail\\?.m*", found), 0);
    EXPECT_EQ(found.size(), 2u);
    ASSERT_EQ(SearchDirectory("Q:\\mail\\NOTES.TXT", found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "notes.txt");
    EXPECT_EQ(SearchDirectory("Q:\\NOMAIL\\*.MSG", found), kDosPathNotFound);
}

TEST_F(HostFiles, ByteRangeLocksExcludeOtherOpenings) {
    // 406 bytes take offsets 0 to 405, so the lock at 406 covers a byte just past the end, with no
    // data under it.
    Make("MSGINFO.BBS", std::string(406, '\0'));
    File mine, theirs;
    ASSERT_EQ(OpenFile(mine, "Q:\\MSGINFO.BBS", OpenMode::ReadWrite), 0);
    // Both openings belong to one process, so the conflict below needs locks held per opening.
    // Locks held per process, like classic POSIX record locks, would let both through.
    ASSERT_EQ(OpenFile(theirs, "Q:\\MSGINFO.BBS", OpenMode::ReadWrite), 0);
    ASSERT_EQ(TryLockRange(mine, 406, 1), 0);
    EXPECT_EQ(TryLockRange(theirs, 406, 1), kDosLockViolation);
    EXPECT_EQ(TryLockRange(theirs, 0, 1), 0);  // another range is free
    ASSERT_EQ(ReleaseLockRange(mine, 406, 1), 0);
    EXPECT_EQ(TryLockRange(theirs, 406, 1), 0);
    CloseFile(mine).Ignore();
    CloseFile(theirs).Ignore();
}

TEST_F(HostFiles, OnlyPlainFilesAreOpenedToBeRead) {
    const std::string fifo = root_ + "/NODE.LOG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    File file;
    EXPECT_EQ(OpenFile(file, fifo, OpenMode::Read), kDosAccessDenied);  // no writer: would wait for one
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(OpenFile(file, "/dev/zero", OpenMode::Read), kDosAccessDenied);  // reads without end
    std::string contents;
    EXPECT_EQ(ReadWholeFile(fifo, contents), kDosAccessDenied);
    Make("PLAIN.TXT", "plain");
    ASSERT_EQ(ReadWholeFile(root_ + "/PLAIN.TXT", contents), 0);
    EXPECT_EQ(contents, "plain");
    ASSERT_EQ(OpenFile(file, root_ + "/PLAIN.TXT", OpenMode::Read), 0);
    char byte = 0;
    EXPECT_EQ(ReadExact(file, &byte, 1), 0);
    EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(HostFiles, AFileMadeOnceIsOnTheDiskBeforeItsNameAppears) {
    const std::string name = root_ + "/ZEMOT.LOG";
    bool created = false;
    // A failed flush leaves no file under the name and no scratch file.
    InstallFaultPlan(FaultPlan{FileOperationKind::Flush, 1, 1, kDosDiskWriteError, false});
    EXPECT_EQ(CreateFileOnce(name, "header\r\n", created), kDosDiskWriteError);
    RemoveFaultPlan();
    EXPECT_FALSE(created);
    // The directory started out empty, so this covers the target name and a scratch file under
    // whatever name.
    EXPECT_TRUE(fs::is_empty(root_));
    // The flush comes before the rename.
    InstallFaultPlan(FaultPlan{FileOperationKind::Rename, 1, 1, kDosAccessDenied, false});
    EXPECT_EQ(CreateFileOnce(name, "header\r\n", created), kDosAccessDenied);
    // The rename was the step that failed, so a flush counted by now must have come before it.
    EXPECT_EQ(OperationsMade(FileOperationKind::Flush), 1u);
    RemoveFaultPlan();
    EXPECT_TRUE(fs::is_empty(root_));
    ASSERT_EQ(CreateFileOnce(name, "header\r\n", created), 0);
    EXPECT_TRUE(created);
    std::string contents;
    ASSERT_EQ(ReadWholeFile(name, contents), 0);
    EXPECT_EQ(contents, "header\r\n");
}
