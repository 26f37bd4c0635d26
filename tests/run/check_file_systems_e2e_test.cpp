// zemot --check names the file system of each shared file, and a file
// system that refuses the run's locks is a problem.
#include <gtest/gtest.h>

#include <sys/statfs.h>

#include <filesystem>

#include "platform/file_system.h"
#include "support/board_logs.h"
#include "support/check_board.h"
#include "support/status_test.h"

namespace fs = std::filesystem;

namespace {

// The good board of the --check tests, with a ZEMOT.DAT to lock.
void LayOutBoard(Board& board, const std::vector<std::string>& extraConfig = {}) {
    LayOutGoodBoard(board, extraConfig);
    board.Write("zemot/ZEMOT.DAT", "");
}

std::string FileSystemName(const std::string& path) {
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) return "?";
    return platform::FileSystemByMagic(static_cast<uint64_t>(info.f_type)).name;
}

}  // namespace

TEST(CheckFileSystems, EachSharedFileIsNamedWithItsFileSystem) {
    Board board;
    LayOutBoard(board, {"DOSCREEN", "SCREENFILE=D:\\DROPS"});
    // The screen files on a memory file system, when the host has one.
    const bool haveShm = FileSystemName("/dev/shm") == "tmpfs";
    std::string screens = board.root + "-shm";
    if (haveShm) screens = "/dev/shm/" + fs::path(board.root).filename().string();
    fs::create_directories(screens);
    board.environment["ZEMOT_DRIVE_D"] = screens;
    RunResult run = board.Run({"--check"});
    fs::remove_all(screens);
    const std::string local = FileSystemName(board.root);
    for (const std::string& line : std::vector<std::string>{
             "\xFE  The file systems of the shared files",
             "+  ZEMOT.DAT: " + board.root + "/zemot/ZEMOT.DAT - " + local,
             "+  ZEMOT.USR: " + board.root + "/zemot/ZEMOT.USR - " + local,
             "+  MSGINFO.BBS of the users' message base (C:\\HUDSON\\MSGINFO.BBS): " + board.root +
                 "/HUDSON/MSGINFO.BBS - " + local,
             // The mount's own type follows in brackets where it has another
             // name (a /dev/shm that is part of a devtmpfs, as in a chroot).
             "+  a screen file (D:\\DROPS.ASC): " + screens + "/DROPS.ASC - " + (haveShm ? "tmpfs" : "")}) {
        const size_t at = run.output.find(Shown(line));
        ASSERT_NE(at, std::string::npos) << line << "\n" << run.output;
        const std::string shown = run.output.substr(at, run.output.find('\n', at) - at);
        if (line.starts_with("+  ")) {
            EXPECT_TRUE(shown.ends_with(", local")) << shown;
        }
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(CheckFileSystems, LocksTheFileSystemRefusesAreAProblem) {
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    Board board;
    LayOutBoard(board);
    for (const char* error : {"ENOLCK", "EOPNOTSUPP", "EINVAL"}) {
        SCOPED_TRACE(error);
        board.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fcntl",
                         "-e", std::string("inject=fcntl:error=") + error};
        RunResult run = board.Run({"--check"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("!  ZEMOT.DAT: " + board.root + "/zemot/ZEMOT.DAT - "), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("the file system refuses its byte-range locks: DOS error 1"), std::string::npos)
            << run.output;
    }
}
