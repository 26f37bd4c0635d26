// How the cost of the normal run follows the board's log: the same last call
// at the end of a log of a few KiB, of a sparse log of 16 GiB, and of a log
// whose last call follows 16 GiB of zeros on the separator's own line (what
// a crash leaves behind: one line as long as the file).
//
// Two measures, both taken by the kernel's I/O accounting (rchar, the bytes
// that read calls returned):
// - the whole program, run as a node would run it: wall time and the bytes
//   the process read, taken from /proc/<pid>/io while it is a zombie;
// - the scan alone, in this process: /proc/self/io before and after ScanLog;
//   what it read beyond the user index (read once per log-on line) is the
//   log. That must stay within two 1024-byte blocks of the last call's length.
//
// Build with -DZEMOT_BENCH=ON and run build/bench_log_scan by hand.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/backward_line_reader.h"
#include "host/log_scan.h"
#include "process_io.h"
#include "runtime/run_state.h"
#include "sparse_log.h"
#include "support/board_fixture.h"

namespace {

constexpr uint64_t kSparseSize = uint64_t{16} << 30;
constexpr int kProgramRuns = 41;
constexpr int kScanRuns = 2000;

std::string Clock(int second) {
    char text[16];
    std::snprintf(text, sizeof text, "22:%02d:%02d", second / 60 % 60, second % 60);
    return text;
}

// Earlier calls, then the last call: a dropped John Doe.
std::string EarlierCalls(int count) {
    std::vector<std::string> lines;
    for (int call = 0; call < count; ++call) {
        lines.push_back("");
        lines.push_back(LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"));
        lines.push_back(LogLine(Clock(call), "Mary Smith on-line at 33600 bps"));
        lines.push_back(LogLine(Clock(call), "Read message area 1"));
        lines.push_back(LogLine(Clock(call), "Mary Smith off-line. Time used: 3 minutes"));
    }
    return JoinCrLf(lines);
}

std::string LastCall() {
    std::vector<std::string> lines{LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"),
                                   LogLine("22:05:01", "Connect 28800, ARQ/V34/LAPM/V42BIS"),
                                   LogLine("22:05:04", "John Doe on-line at 28800 bps")};
    for (int area = 1; area <= 60; ++area)
        lines.push_back(LogLine("22:06:00", "Read message area " + std::to_string(area)));
    lines.push_back(LogLine("22:09:12", "Lost carrier"));
    lines.push_back(LogLine("22:09:12", "John Doe off-line. Time used: 4 minutes"));
    return JoinCrLf(lines);
}

void LayOut(Board& board, const std::string& log, uint64_t holeBefore) {
    board.environment["TASK"] = "1";
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", "C:\\MSGBASE");
    board.WriteUsers({{"Mary Smith", ""}, {"John Doe", "JD"}}, "msgbase", "msgbase/USERS.BBS");
    board.WriteLastCall({{"Mary Smith", ""}, {"John Doe", "Johnny"}});
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS"});
    WriteSparseNodeLog(board, log, holeBefore);
}

struct ProgramFigures {
    double medianMs = 0;
    double minMs = 0;
    IoCount io;
};

// One run of the program as node 1, from a board without drop files.
double RunProgramOnce(const Board& board, IoCount& io) {
    std::remove(board.Path("zemot/ZEMOT.DAT").c_str());
    std::remove(board.Path("zemot/ZEMOT.USR").c_str());
    std::vector<std::string> envText{"PATH=/usr/bin:/bin"};
    for (const auto& [key, value] : board.environment) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = ZEMOT_BINARY;
    char noLog[] = "/L";
    char* argv[] = {binary.data(), noLog, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (chdir(board.work.c_str()) != 0) _exit(126);
        execve(ZEMOT_BINARY, argv, envp.data());
        _exit(127);
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    const auto end = std::chrono::steady_clock::now();
    io = ReadIo("/proc/" + std::to_string(child) + "/io");
    waitpid(child, nullptr, 0);
    if (info.si_status != 0) {
        std::fprintf(stderr, "the program ended with %d\n", info.si_status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct ScanFigures {
    double meanUs = 0;
    uint64_t logBytesRead = 0;
    uint16_t linesRead = 0;
};

ScanFigures ScanInProcess(const Board& board) {
    ResetRunState();
    runSwitches.noActivityLog = true;
    programDir = board.home + "/";
    hostConfig.boardLogPath = board.Path("ra/RA1.LOG");
    hostConfig.userIndexDir = board.Path("msgbase");
    const uint64_t indexSize = 2 * kUserIndexRecordSize;

    // The console lines of the scan go nowhere while it is timed.
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    ScanFigures figures;
    const IoCount before = ReadIo("/proc/self/io");
    ScanLog();
    const IoCount after = ReadIo("/proc/self/io");
    // The two readings of /proc/self/io count too: the first one's bytes
    // land after `before` was taken.
    const IoCount again = ReadIo("/proc/self/io");
    const uint64_t procRead = again.rchar - after.rchar;
    figures.logBytesRead = after.rchar - before.rchar - procRead - indexSize;
    figures.linesRead = callRecord.linesRead;
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < kScanRuns; ++run) {
        callRecord = CallRecord{};
        ScanLog();
    }
    const auto end = std::chrono::steady_clock::now();
    dup2(savedOut, 1);
    close(savedOut);
    close(devNull);
    figures.meanUs = std::chrono::duration<double, std::micro>(end - start).count() / kScanRuns;
    return figures;
}

}  // namespace

int main() {
    const std::string earlier = EarlierCalls(20);
    const std::string last = LastCall();
    const std::string log = earlier + last;
    Board small, sparse, zeros;
    LayOut(small, log, 0);
    LayOut(sparse, log, kSparseSize);
    LayOut(zeros, last, kSparseSize);

    // Alternate the two boards so that drifts of the machine hit both alike.
    constexpr int kBoards = 3;
    std::vector<double> times[kBoards];
    IoCount io[kBoards];
    const Board* boards[kBoards] = {&small, &sparse, &zeros};
    for (int run = 0; run < kProgramRuns; ++run)
        for (int which = 0; which < kBoards; ++which) times[which].push_back(RunProgramOnce(*boards[which], io[which]));
    ProgramFigures program[kBoards];
    for (int which = 0; which < kBoards; ++which) {
        std::sort(times[which].begin(), times[which].end());
        program[which].medianMs = times[which][times[which].size() / 2];
        program[which].minMs = times[which].front();
        program[which].io = io[which];
    }
    const ScanFigures scan[kBoards] = {ScanInProcess(small), ScanInProcess(sparse), ScanInProcess(zeros)};

    const char* names[kBoards] = {"small", "sparse 16 GiB", "zeros 16 GiB"};
    const uint64_t sizes[kBoards] = {log.size(), kSparseSize + log.size(), kSparseSize + last.size()};
    std::printf("last call: %zu bytes; block 1024 bytes; limit for the log's bytes read: %zu\n\n", last.size(),
                last.size() + 2 * 1024);
    std::printf("%-14s %14s | %12s %12s %12s %10s | %12s %12s %10s\n", "log", "size", "run median", "run min",
                "run rchar", "run syscr", "scan mean", "log read", "lines");
    for (int which = 0; which < kBoards; ++which)
        std::printf("%-14s %14llu | %9.3f ms %9.3f ms %12llu %10llu | %9.2f us %12llu %10u\n", names[which],
                    static_cast<unsigned long long>(sizes[which]), program[which].medianMs, program[which].minMs,
                    static_cast<unsigned long long>(program[which].io.rchar),
                    static_cast<unsigned long long>(program[which].io.syscr), scan[which].meanUs,
                    static_cast<unsigned long long>(scan[which].logBytesRead), scan[which].linesRead);

    bool ok = true;
    for (int which = 0; which < 2; ++which)
        if (scan[which].logBytesRead > last.size() + 2 * 1024) ok = false;
    if (program[0].io.rchar != program[1].io.rchar) ok = false;
    // The separator's line of zeros is read back as far as one line reaches.
    if (scan[2].logBytesRead > last.size() + kMaxBackwardLineReach + 2 * 1024) ok = false;
    std::printf("\nrun median ratio sparse/small: %.3f; scan mean ratio: %.3f\n",
                program[1].medianMs / program[0].medianMs, scan[1].meanUs / scan[0].meanUs);
    std::printf("run median ratio zeros/small: %.3f; scan mean ratio: %.3f\n",
                program[2].medianMs / program[0].medianMs, scan[2].meanUs / scan[0].meanUs);
    std::printf("bytes read within two blocks of the last call, the same for both logs: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
