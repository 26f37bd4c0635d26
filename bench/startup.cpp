// What a normal run that finds no drop costs next to `tail -n 20` of the same
// log: both as whole processes, run in turn, on a board whose log is a sparse
// file of 1 GiB that ends in a call with a proper log-off.
//
// Build with -DZEMOT_BENCH=ON and run build/bench_startup by hand; the board
// is laid out in a scratch directory and removed at the end (ZEMOT_KEEP_BOARD
// keeps it, to time other commands on it).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "process_io.h"
#include "sparse_log.h"
#include "support/board_fixture.h"

namespace {

constexpr uint64_t kHoleSize = uint64_t{1} << 30;
constexpr int kRuns = 201;

// Earlier calls, then the last one: Mary Smith logs off as she should.
std::string Calls(int count) {
    std::vector<std::string> lines;
    for (int call = 0; call < count; ++call) {
        lines.push_back("");
        lines.push_back(LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"));
        lines.push_back(LogLine("22:05:01", "Connect 28800, ARQ/V34/LAPM/V42BIS"));
        lines.push_back(LogLine("22:05:04", (call % 2 ? "John Doe" : "Mary Smith") + std::string(" on-line at 28800 bps")));
        lines.push_back(LogLine("22:07:30", "Read message area 1"));
        lines.push_back(LogLine("22:09:12", (call % 2 ? "John Doe" : "Mary Smith") + std::string(" off-line. Time used: 4 minutes")));
    }
    return JoinCrLf(lines);
}

void LayOut(Board& board) {
    board.environment["TASK"] = "1";
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", "C:\\MSGBASE");
    board.WriteUsers({{"Mary Smith", ""}, {"John Doe", "JD"}}, "msgbase", "msgbase/USERS.BBS");
    board.WriteLastCall({{"John Doe", ""}, {"Mary Smith", ""}});
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS", "USERBASETYPE=H", "USERBOARD=001",
                       "USERMSGBASE=C:\\MSGBASE"});
    const std::string log = Calls(21);
    WriteSparseNodeLog(board, log, kHoleSize);
}

// A command line or an environment as the null-ended array exec takes.
struct CStrings {
    explicit CStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Wall time of one process from its spawning to its end, in the board's work
// directory, with /dev/null for its input and output.
double RunOnce(const Board& board, CStrings& argv, CStrings& envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addchdir_np(&actions, board.work.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = posix_spawn(&child, argv.get()[0], &actions, nullptr, argv.get(), envp.get());
    if (status == 0) waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with %d\n", argv.get()[0], status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main() {
    Board board;
    LayOut(board);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
    for (const auto& [key, value] : board.environment) environment.push_back(key + "=" + value);
    CStrings envp(environment);
    CStrings zemot({ZEMOT_BINARY});
    CStrings tail({"/usr/bin/tail", "-n", "20", board.Path("ra/RA1.LOG")});
    std::vector<double> zemotTimes, tailTimes;
    // In turn, so that drifts of the machine hit both alike; the first runs
    // warm the caches.
    for (int run = 0; run < 5; ++run) RunOnce(board, zemot, envp), RunOnce(board, tail, envp);
    for (int run = 0; run < kRuns; ++run) {
        zemotTimes.push_back(RunOnce(board, zemot, envp));
        tailTimes.push_back(RunOnce(board, tail, envp));
    }
    const double zemotMs = Median(zemotTimes), tailMs = Median(tailTimes);
    std::printf("log: %s, %llu bytes (sparse); %d runs each, in turn\n", board.Path("ra/RA1.LOG").c_str(),
                static_cast<unsigned long long>(kHoleSize + Calls(21).size()), kRuns);
    std::printf("%-28s median %8.3f ms  min %8.3f ms\n", "zemot (normal run, no drop)", zemotMs,
                *std::min_element(zemotTimes.begin(), zemotTimes.end()));
    std::printf("%-28s median %8.3f ms  min %8.3f ms\n", "tail -n 20", tailMs,
                *std::min_element(tailTimes.begin(), tailTimes.end()));
    std::printf("ratio zemot / tail: %.2f (the aim: at most 1.50)\n", zemotMs / tailMs);
    return 0;
}
