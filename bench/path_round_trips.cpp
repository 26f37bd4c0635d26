// How many host operations that resolve a name one run makes: on a network
// file system each is a round trip to the server (about 5 ms on GlusterFS).
//
// Counted, from `strace -f` of the run: every system call that
// names a path and resolves it (open, openat, openat2, stat, newfstatat,
// statx, lstat, access, readlink, rename, renameat2, unlink, mkdir, link,
// ...), and every getdents64 (a read of a directory's entries; a listing
// takes two, the second one seeing the end). Not counted: the calls that
// name no path but act on a descriptor (newfstatat or statx of "" with
// AT_EMPTY_PATH, readlinkat of ""), and the execve that starts the program.
// "board" counts only the calls on the board's own files (below the board's
// directory or the current one), leaving out /etc/localtime and /proc.
//
// Runs, on node 1 with a notice posted into a Hudson base and the screen
// files updated:
//   first   the first drop on a new board of the test fixture: it makes
//           ZEMOT.LOG, ZEMOT.DAT, ZEMOT.USR, the Hudson base and the screens;
//   normal  the next drop on that board (another caller): every file is
//           there already. The directories have the upper-case names DOS
//           gives them.
//   sample  the first run on a copy of examples/board, whose directories
//           have lower-case names that the configuration spells in capitals.
// Then the wall time of the normal run untraced (median of 21).
//
// Build with -DZEMOT_BENCH=ON and run build/bench_path_round_trips by hand;
// ZEMOT_KEEP_TRACE=<dir> keeps the traces there, ZEMOT_UNDER_TEST=<program>
// measures another build of zemot (an older one, to compare).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "process_io.h"
#include "support/board_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimedRuns = 21;

std::vector<std::string> Call(const std::string& name, bool dropped) {
    std::vector<std::string> lines{"", LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"),
                                   LogLine("22:05:01", "Connect 28800, ARQ/V34/LAPM/V42BIS"),
                                   LogLine("22:05:04", name + " on-line at 28800 bps"),
                                   LogLine("22:07:30", "Read message area 1")};
    lines.push_back(dropped ? LogLine("22:09:12", "Lost carrier")
                            : LogLine("22:09:12", name + " off-line. Time used: 4 minutes"));
    return lines;
}

// A board whose directories have the names DOS gives them: ZEMOT, RA,
// MSGBASE, TEXT and WORK (the current directory of a run).
void LayOut(Board& board) {
    for (const auto& [made, dos] : {std::pair{"zemot", "ZEMOT"}, {"ra", "RA"}, {"work", "WORK"}})
        fs::rename(board.Path(made), board.Path(dos));
    fs::create_directories(board.Path("TEXT"));
    board.home = board.Path("ZEMOT");
    board.system = board.Path("RA");
    board.work = board.Path("WORK");
    board.environment["ZEMOT_HOME"] = board.home;
    board.environment["RA"] = board.system;
    board.environment["TASK"] = "1";
    // Written where the fixture writes them, then moved to the DOS names.
    fs::create_directories(board.Path("zemot"));
    fs::create_directories(board.Path("ra"));
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", "C:\\MSGBASE");
    board.WriteUsers({{"Mary Smith", ""}, {"John Doe", "JD"}}, "MSGBASE", "MSGBASE/USERS.BBS");
    board.WriteLastCall({{"Mary Smith", ""}, {"John Doe", ""}});
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS", "USERBASETYPE=H", "USERBOARD=001",
                       "USERMSGBASE=C:\\MSGBASE", "DOSCREEN", "SCREENFILE=C:\\TEXT\\DROPS"});
    board.Write("zemot/ZMTMSG.0", "Hello @N,\r\nyou dropped carrier at @T on @D.\r\n");
    for (const auto& [made, dos] : {std::pair{"zemot", "ZEMOT"}, {"ra", "RA"}}) {
        for (const auto& entry : fs::directory_iterator(board.Path(made)))
            fs::rename(entry.path(), board.Path(dos) / entry.path().filename());
        fs::remove(board.Path(made));
    }
    std::vector<std::string> log = Call("Mary Smith", false);
    const std::vector<std::string> john = Call("John Doe", true);
    log.insert(log.end(), john.begin(), john.end());
    board.Write("RA/RA1.LOG", JoinCrLf(log));
}

// The next call: Mary Smith drops.
void NextDrop(Board& board) {
    std::string log = board.Read("RA/RA1.LOG") + JoinCrLf(Call("Mary Smith", true));
    board.Write("RA/RA1.LOG", log);
    board.WriteLastCall({{"John Doe", ""}, {"Mary Smith", ""}});
    fs::rename(board.Path("ra/LASTCALL.BBS"), board.Path("RA/LASTCALL.BBS"));
    fs::remove(board.Path("ra"));
}

// The system calls that take a path (strace's %file class) and the read of a
// directory's entries.
const std::set<std::string> kPathCalls = {
    "open", "openat", "openat2", "creat", "stat", "lstat", "newfstatat", "statx", "access", "faccessat",
    "faccessat2", "readlink", "readlinkat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
    "mkdir", "mkdirat", "link", "linkat", "symlink", "symlinkat", "chdir", "chroot", "statfs", "truncate",
    "chmod", "fchmodat", "chown", "fchownat", "lchown", "utime", "utimes", "utimensat", "futimesat", "mknod",
    "mknodat", "getxattr", "lgetxattr", "setxattr", "lsetxattr", "listxattr", "llistxattr", "removexattr",
    "lremovexattr", "name_to_handle_at", "getdents64", "getdents"};

struct Count {
    int calls = 0;  // every system call of the run
    int total = 0, board = 0;
    std::map<std::string, int> byKind;
};

Count CountTrace(const std::string& path, const std::string& boardRoot) {
    Count count;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of("0123456789 ");
        if (at == std::string::npos) continue;
        line = line.substr(at);
        const size_t paren = line.find('(');
        if (paren == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) continue;
        const std::string kind = line.substr(0, paren);
        ++count.calls;
        if (!kPathCalls.count(kind)) continue;
        if (line.find("AT_EMPTY_PATH") != std::string::npos) continue;
        if (kind == "readlinkat" && line.find(", \"\"") != std::string::npos) continue;
        ++count.total;
        ++count.byKind[kind];
        const bool elsewhere = line.find("\"/etc/") != std::string::npos || line.find("\"/proc/") != std::string::npos;
        if (!elsewhere || line.find(boardRoot) != std::string::npos) ++count.board;
    }
    return count;
}

void Show(const char* label, const Count& count) {
    std::printf("%-7s %4d system calls, %d operations that name a path (%d on the board's files):", label,
                count.calls, count.total, count.board);
    std::vector<std::pair<std::string, int>> kinds(count.byKind.begin(), count.byKind.end());
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [kind, n] : kinds) std::printf(" %s %d", kind.c_str(), n);
    std::printf("\n");
}

// The program measured: this build's, or ZEMOT_UNDER_TEST.
void UseProgram(Board& board) {
    if (const char* other = std::getenv("ZEMOT_UNDER_TEST")) board.binary = board.program = other;
}

Count Traced(Board& board, const char* label) {
    UseProgram(board);
    const std::string trace = board.root + "/.trace";
    board.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=all"};
    const RunResult run = board.Run({});
    board.wrapper.clear();
    if (run.exitCode != 0) {
        std::fprintf(stderr, "%s: zemot ended with %d\n%s", label, run.exitCode, run.output.c_str());
        std::exit(1);
    }
    if (const char* keep = std::getenv("ZEMOT_KEEP_TRACE")) {
        fs::create_directories(keep);
        fs::copy_file(trace, std::string(keep) + "/" + label + ".trace", fs::copy_options::overwrite_existing);
    }
    const Count count = CountTrace(trace, board.root);
    fs::remove(trace);
    return count;
}

}  // namespace

int main() {
    if (access("/usr/bin/strace", X_OK) != 0) {
        std::fprintf(stderr, "strace is needed (apt-get install strace)\n");
        return 1;
    }
    {
        Board board;
        LayOut(board);
        Show("first", Traced(board, "first"));
        NextDrop(board);
        Show("normal", Traced(board, "normal"));
    }
    {
        Board board;
        const fs::path sample = fs::path(__FILE__).parent_path().parent_path() / "examples" / "board";
        fs::copy(sample, board.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                                         fs::copy_options::copy_symlinks);
        // The templates are links into examples/doc: copies of their targets.
        for (const char* name : {"ZMTMSG.0", "SECDOWN.0", "DROP.RPT"}) {
            fs::remove(board.Path(std::string("zemot/") + name));
            fs::copy_file(sample.parent_path() / "doc" / name, board.Path(std::string("zemot/") + name));
        }
        board.environment["RA"] = "C:\\RA";
        board.environment["TASK"] = "1";
        Show("sample", Traced(board, "sample"));
    }
    std::vector<double> times;
    for (int run = 0; run < kTimedRuns; ++run) {
        Board board;
        LayOut(board);
        UseProgram(board);
        board.Run({});
        NextDrop(board);
        const auto start = std::chrono::steady_clock::now();
        board.Run({});
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("normal run untraced: median %.3f ms, min %.3f ms (%d runs, each on a new board)\n", Median(times),
                *std::min_element(times.begin(), times.end()), kTimedRuns);
    return 0;
}
