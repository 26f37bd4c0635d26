// The file services and the symbolic links of other accounts: an open that
// writes, a read of a message's text, and the operations on names follow the
// links of root and of the running user only, at every component of a path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos_files.h"
#include "platform/file_swap.h"
#include "support/scratch_directory.h"
#include "support/status_test.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

const std::string kSecret = "root's own text\r\n";

// A board directory that everyone may write (0777, not sticky, so that the
// kernel's protection of sticky directories plays no part), a victim that
// only root may read, and links owned by `nobody`.
class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to own links of a second account";
        const passwd* other = getpwnam("nobody");
        if (!other) GTEST_SKIP() << "no account nobody";
        nobody_ = other->pw_uid;
        char pattern[] = "/tmp/zemot-links-XXXXXX";
        root_ = mkdtemp(pattern);
        chmod(root_.c_str(), 0755);
        fs::create_directories(root_ + "/open");
        chmod((root_ + "/open").c_str(), 0777);
        fs::create_directories(root_ + "/private");
        chmod((root_ + "/private").c_str(), 0700);
        victim_ = root_ + "/private/secret";
        std::ofstream(victim_, std::ios::binary) << kSecret;
        chmod(victim_.c_str(), 0600);
        setenv("ZEMOT_DRIVE_Q", root_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZEMOT_DRIVE_Q");
        if (!root_.empty()) fs::remove_all(root_);
    }
    // A link at `relative` to `target`, owned by `owner`.
    void Link(const std::string& target, const std::string& relative, uid_t owner) {
        const std::string at = root_ + "/" + relative;
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    void ExpectVictimUntouched() {
        std::ifstream in(victim_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, kSecret);
        struct stat st;
        ASSERT_EQ(stat(victim_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(EntriesOf(root_ + "/private"), std::set<std::string>{"secret"});
    }
    std::string root_, victim_;
    uid_t nobody_ = 0;
};

struct ModeCase {
    const char* what;
    OpenMode mode;
};
const ModeCase kGuardedModes[] = {
    {"read into a message", OpenMode::ReadOwnLinks}, {"read-write", OpenMode::ReadWrite},
    {"create", OpenMode::Create},                    {"append", OpenMode::Append},
    {"create new", OpenMode::CreateNew},
};

}  // namespace

TEST_F(PlantedLinks, AnotherAccountsLinkIsNeverFollowed) {
    // At the last component and at a directory on the way, to a file there is
    // and to a name that is not there yet.
    Link(victim_, "open/ZEMOT.LOG", nobody_);
    Link(root_ + "/private/absent", "open/ZMTATA.$$$", nobody_);
    Link(root_ + "/private", "open/HUDSON", nobody_);
    const char* const paths[] = {"Q:\\OPEN\\zemot.log", "Q:\\open\\ZMTATA.$$$", "Q:\\open\\hudson\\secret",
                                 "Q:\\open\\HUDSON\\MSGTXT.BBS"};
    for (const ModeCase& c : kGuardedModes) {
        for (const char* path : paths) {
            SCOPED_TRACE(std::string(c.what) + " " + path);
            File file;
            EXPECT_EQ(OpenFile(file, path, c.mode), kDosAccessDenied);
            EXPECT_FALSE(file.IsOpen());
            ExpectVictimUntouched();
        }
    }
    // The operations on names reach no directory through the planted link.
    File unique;
    std::string uniqueName;
    EXPECT_EQ(CreateUniqueFile("Q:\\open\\HUDSON\\", unique, uniqueName), kDosAccessDenied);
    bool created = true;
    EXPECT_EQ(CreateFileOnce("Q:\\open\\HUDSON\\ZEMOT.DAT", "data", created), kDosAccessDenied);
    EXPECT_FALSE(created);
    EXPECT_EQ(MakeDirectory("Q:\\open\\HUDSON\\NEW"), kDosAccessDenied);
    EXPECT_EQ(EraseFile("Q:\\open\\HUDSON\\secret"), kDosAccessDenied);
    std::ofstream(root_ + "/open/WORK", std::ios::binary) << "work";
    EXPECT_EQ(RenameFile("Q:\\open\\WORK", "Q:\\open\\HUDSON\\1.msg"), kDosAccessDenied);
    EXPECT_EQ(ReplaceFile("Q:\\open\\WORK", "Q:\\open\\HUDSON\\secret"), kDosAccessDenied);
    EXPECT_EQ(LinkFile("Q:\\open\\WORK", "Q:\\open\\HUDSON\\copy"), kDosAccessDenied);
    ExpectVictimUntouched();
    EXPECT_FALSE(fs::exists(root_ + "/private/absent"));
    // The link itself is a name of the board's directory: erased as any file.
    EXPECT_EQ(EraseFile("Q:\\open\\ZEMOT.LOG"), 0);
    ExpectVictimUntouched();
}

TEST_F(PlantedLinks, ThePlainReadOfTheBoardsFilesStillFollowsEveryLink) {
    Link(victim_, "open/USERS.BBS", nobody_);
    std::string contents;
    EXPECT_EQ(ReadWholeFile("Q:\\open\\USERS.BBS", contents), 0);
    EXPECT_EQ(contents, kSecret);
}

TEST_F(PlantedLinks, LinksOfRootAndOfTheRunningUserAreFollowed) {
    // The sysop's log elsewhere through a link to a link; a screen file not
    // made yet; a base directory linked relative to the board; a link to a
    // directory that holds a planted link is still refused there.
    fs::create_directories(root_ + "/var/log");
    std::ofstream(root_ + "/var/log/zemot.log", std::ios::binary) << "old\r\n";
    Link(root_ + "/var/log/drops.ans", "open/DROPS.ANS", geteuid());
    fs::create_directories(root_ + "/bases/HUDSON");
    Link(root_ + "/var/log/zemot.log", "open/log-link", 0);
    Link("log-link", "open/ZEMOT.LOG", geteuid());
    Link("../bases/HUDSON", "open/HUDSON", 0);
    Link(root_ + "/open", "LINKED", 0);
    Link(victim_, "open/ZMTMSG.0", nobody_);

    File file;
    ASSERT_EQ(OpenFile(file, "Q:\\open\\ZEMOT.LOG", OpenMode::Append), kDosOk);
    ASSERT_EQ(WriteFile(file, "logged\r\n", 8), kDosOk);
    CloseFile(file).Ignore();
    ASSERT_EQ(OpenFile(file, "Q:\\open\\DROPS.ANS", OpenMode::Create), kDosOk);
    CloseFile(file).Ignore();
    EXPECT_TRUE(fs::exists(root_ + "/var/log/drops.ans"));
    ASSERT_EQ(OpenFile(file, "Q:\\open\\HUDSON\\MSGTXT.BBS", OpenMode::CreateNew), kDosOk);
    CloseFile(file).Ignore();
    EXPECT_TRUE(fs::exists(root_ + "/bases/HUDSON/MSGTXT.BBS"));
    std::string name;
    ASSERT_EQ(CreateUniqueFile("Q:\\LINKED\\HUDSON\\", file, name), kDosOk);
    CloseFile(file).Ignore();
    EXPECT_EQ(RenameFile(name, "Q:\\LINKED\\HUDSON\\MSGHDR.BBS"), kDosOk);
    EXPECT_TRUE(fs::exists(root_ + "/bases/HUDSON/MSGHDR.BBS"));
    std::string contents;
    ASSERT_EQ(ReadWholeFile("Q:\\LINKED\\ZEMOT.LOG", contents), kDosOk);
    EXPECT_EQ(contents, "old\r\nlogged\r\n");
    EXPECT_EQ(OpenFile(file, "Q:\\LINKED\\ZMTMSG.0", OpenMode::ReadOwnLinks), kDosAccessDenied);
    ExpectVictimUntouched();
}

// The name flips between a file of nobody's and nobody's link to the victim
// all the while the program creates and cuts it: the decision is made on
// what was opened, so the victim is never the file cut or written.
TEST_F(PlantedLinks, ANameThatFlipsBetweenFileAndLinkNeverReachesTheVictim) {
    const std::string name = root_ + "/open/DROPS.ANS";
    const pid_t flipper = fork();
    if (flipper == 0) {
        if (setgid(nobody_) != 0 || setuid(nobody_) != 0) _exit(1);
        const std::string link = root_ + "/open/.link", file = root_ + "/open/.file";
        for (;;) {
            if (symlink(victim_.c_str(), link.c_str()) == 0) rename(link.c_str(), name.c_str());
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd >= 0) close(fd);
            rename(file.c_str(), name.c_str());
        }
    }
    ASSERT_GT(flipper, 0);
    int opened = 0, refused = 0;
    for (int round = 0; round < 10000; ++round) {
        File file;
        const Status status = OpenFile(file, "Q:\\open\\DROPS.ANS", OpenMode::Create);
        if (status.ok()) {
            ++opened;
            WriteFile(file, "screen\r\n", 8).Ignore();
            CloseFile(file).Ignore();
        } else if (status.Is(kDosAccessDenied)) {
            ++refused;
        }
    }
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    ExpectVictimUntouched();
}
