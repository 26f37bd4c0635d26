// What a normal run that finds no drop costs next to `tail -n 20` of the same
// log: both as whole processes, run in turn, on a board whose log is a sparse
// file of 1 GiB that ends in a call with a proper log-off.
//
// Build with -DZEMOT_BENCH=ON and run build/bench_startup by hand; the board
// is laid out in a scratch directory and removed at the end (ZEMOT_KEEP_BOARD
// keeps it, to time other commands on it).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    int fd = open(board.Path("ra/RA1.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || pwrite(fd, log.data(), log.size(), static_cast<off_t>(kHoleSize)) != static_cast<ssize_t>(log.size())) {
        std::perror("writing the log");
        std::exit(1);
    }
    close(fd);
}

// Wall time of one process from fork to its end, output to /dev/null.
double RunOnce(const Board& board, const std::vector<std::string>& arguments) {
    std::vector<std::string> envText{"PATH=/usr/bin:/bin"};
    for (const auto& [key, value] : board.environment) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (chdir(board.work.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with %d\n", argv[0], status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    Board board;
    LayOut(board);
    const std::vector<std::string> zemot{ZEMOT_BINARY};
    const std::vector<std::string> tail{"/usr/bin/tail", "-n", "20", board.Path("ra/RA1.LOG")};
    std::vector<double> zemotTimes, tailTimes;
    // In turn, so that drifts of the machine hit both alike; the first runs
    // warm the caches.
    for (int run = 0; run < 5; ++run) RunOnce(board, zemot), RunOnce(board, tail);
    for (int run = 0; run < kRuns; ++run) {
        zemotTimes.push_back(RunOnce(board, zemot));
        tailTimes.push_back(RunOnce(board, tail));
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
