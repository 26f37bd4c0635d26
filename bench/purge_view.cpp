// The purge and the viewer on a ZEMOT.USR of 1,000,000 records.
//
// - Purge: the whole program (/PURGE) against a plain `cp` of the same file
//   over the copy it made the time before (which frees the old blocks, as the
//   purge frees those of the old file), both as processes, in turn, the ratio
//   pair by pair; with the read and
//   write calls that the purge made (from /proc/<pid>/io while it is a
//   zombie), which show it copies in blocks, not a record per call.
// - Viewer: /VIEW in a pseudo-terminal: the time until the first list stands
//   on the screen, the time from the End key until the last record's label
//   shows, and the bytes the whole run read, for 1,000,000 records and for 10.
//
// Build with -DZEMOT_BENCH=ON and run build/bench_purge_view by hand (with
// "purge", the purge alone).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "drops/user_drop_file.h"
#include "process_io.h"
#include "support/board_fixture.h"

namespace {

constexpr int kRuns = 11;
constexpr uint32_t kRecords = 1000000;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for the child; its I/O counts are read while it is a zombie.
IoCount WaitFor(pid_t child) {
    siginfo_t info;
    waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    IoCount io = ReadIo("/proc/" + std::to_string(child) + "/io");
    waitpid(child, nullptr, 0);
    return io;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> Environment(const Board& board) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "TERM=xterm"};
    for (const auto& [key, value] : board.environment) env.push_back(key + "=" + value);
    return env;
}

pid_t Start(const Board& board, std::vector<std::string> argv, bool quiet) {
    pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        if (chdir(board.work.c_str()) != 0) _exit(126);
        std::vector<std::string> env = Environment(board);
        execve(argv[0].c_str(), Pointers(argv).data(), Pointers(env).data());
        _exit(127);
    }
    return child;
}

// Every caller has drops.
std::string UserFile(uint32_t records) {
    std::string bytes(kUserDropRecordSize * (size_t{records} + 1), '\0');
    auto* at = reinterpret_cast<unsigned char*>(bytes.data());
    EncodeUserDropHeader(at);
    for (uint32_t i = 1; i <= records; ++i) {
        UserDropRecord record{"Caller " + std::to_string(i), static_cast<uint16_t>(1 + i % 9), false};
        EncodeUserDropRecord(record, at + size_t{i} * kUserDropRecordSize);
    }
    return bytes;
}

// cp and /PURGE in turn on the same file, each pair after a sync, so that both
// start from a clean page cache: each reads 39 MB, writes 39 MB and lets go
// of 39 MB (cp truncates the copy it made the time before, the purge erases
// ZMTUSR.$$$). Every caller has drops, so the purge leaves the file as it
// was and each run does the whole work. The ratio is taken pair by pair.
void BenchPurge() {
    Board board;
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS"});
    const std::string file = UserFile(kRecords);
    board.Write("zemot/ZEMOT.USR", file);
    const std::vector<std::string> copy{"/bin/cp", board.Path("zemot/ZEMOT.USR"), board.Path("zemot/COPY.USR")};
    const std::vector<std::string> purge{ZEMOT_BINARY, "/PURGE", "/L"};
    WaitFor(Start(board, copy, true));
    WaitFor(Start(board, purge, true));
    std::vector<double> copies, purges, ratios;
    IoCount io;
    for (int run = 0; run < kRuns; ++run) {
        sync();
        auto start = Clock::now();
        WaitFor(Start(board, copy, true));
        copies.push_back(MillisecondsSince(start));
        sync();
        start = Clock::now();
        io = WaitFor(Start(board, purge, true));
        purges.push_back(MillisecondsSince(start));
        ratios.push_back(purges.back() / copies.back());
    }
    std::printf("purge of %u records (%zu bytes), whole processes, median of %d pairs:\n", kRecords, file.size(),
                kRuns);
    std::printf("  cp        %8.1f ms\n  /PURGE    %8.1f ms\n  ratio     %8.2f (pair by pair)\n", Median(copies),
                Median(purges), Median(ratios));
    std::printf("  /PURGE made %llu read and %llu write calls\n", static_cast<unsigned long long>(io.syscr),
                static_cast<unsigned long long>(io.syscw));
}

// Reads the terminal until `text` has come, at most ten seconds.
bool ReadUntil(int master, const std::string& text, std::string& seen) {
    const auto start = Clock::now();
    while (seen.find(text) == std::string::npos) {
        if (MillisecondsSince(start) > 10000) return false;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void BenchViewer(uint32_t records) {
    Board board;
    board.WriteConfig({});
    board.Write("zemot/ZEMOT.USR", UserFile(records));
    std::vector<double> opens, jumps;
    IoCount io;
    for (int run = 0; run < kRuns; ++run) {
        int master = -1;
        struct winsize size = {25, 80, 0, 0};
        const auto start = Clock::now();
        pid_t child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            if (chdir(board.work.c_str()) != 0) _exit(126);
            std::vector<std::string> argv{ZEMOT_BINARY, "/VIEW", "/L"};
            std::vector<std::string> env = Environment(board);
            execve(argv[0].c_str(), Pointers(argv).data(), Pointers(env).data());
            _exit(127);
        }
        std::string seen;
        const std::string total = " of " + std::to_string(records) + ")";
        if (!ReadUntil(master, "Record (1" + total, seen)) std::printf("  no first list\n");
        opens.push_back(MillisecondsSince(start));
        const auto jump = Clock::now();
        if (write(master, "\x1b[F", 3) != 3) std::printf("  End not sent\n");
        if (!ReadUntil(master, "Record (" + std::to_string(records) + total, seen)) std::printf("  no jump\n");
        jumps.push_back(MillisecondsSince(jump));
        usleep(100000);  // the Esc must not be taken for the start of a sequence
        if (write(master, "\x1b", 1) != 1) std::printf("  Esc not sent\n");
        std::string rest;
        ReadUntil(master, "Run -PURGE", rest);
        io = WaitFor(child);
        close(master);
    }
    std::printf("viewer on %u records, median of %d runs: first list %.1f ms, End to the last label %.1f ms, "
                "%llu bytes read by the run\n",
                records, kRuns, Median(opens), Median(jumps), static_cast<unsigned long long>(io.rchar));
}

}  // namespace

// With the argument "purge" only the purge is measured.
int main(int argc, char** argv) {
    BenchPurge();
    if (argc > 1 && std::string(argv[1]) == "purge") return 0;
    BenchViewer(10);
    BenchViewer(kRecords);
}
