/*
 * Runs commands under strace, reads its log into numbered calls, and builds the arguments that
 * make one of those calls fail in a later run. A traced run writes to a temporary log, which is
 * parsed and then deleted. The name and ordinal of each parsed call are what the fault arguments
 * use to pick it again, so the repeated run has to make its calls in the same order. The remaining
 * functions narrow the list of calls and choose the errors.
 */
#include "support/syscall_faults.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// mkstemp creates the file and writes the final name into the array. The descriptor is closed
// because strace opens the log by its path; the caller deletes the file.
std::string TraceFile() {
    char name[] = "/tmp/zemot-trace-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

}  // namespace

int RunQuietly(const std::vector<std::string>& command) {
    pid_t child = fork();
    if (child == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // execv wants writable strings, so the words are copied; the pointers stay valid because
        // the copy is not changed afterwards.
        std::vector<std::string> words = command;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit leaves the stdio buffers inherited from the parent
        // unflushed, so its pending output is not written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by SIGKILL gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<TracedCall> ReadTrace(const std::string& path) {
    std::vector<TracedCall> calls;
    std::map<std::string, int> seen;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // "[PID ]name(arguments) = result"; the PID shows once a second process is traced.
        size_t start = 0;
        while (start < line.size() && std::isdigit(static_cast<unsigned char>(line[start]))) ++start;
        if (start > 0 && start < line.size() && line[start] == ' ') {
            while (start < line.size() && line[start] == ' ') ++start;
        } else {
            // Digits with no space after them are not a PID, so the name is taken from the start
            // of the line.
            start = 0;
        }
        size_t paren = line.find('(', start);
        if (paren == std::string::npos) continue;
        std::string name = line.substr(start, paren - start);
        // A space in the name marks a line that starts no call, such as "<... write resumed>",
        // which would otherwise count an interrupted call twice.
        if (name.empty() || name.find(' ') != std::string::npos) continue;
        // Ordinals run per name: write, read, write become write 1, read 1, write 2.
        calls.push_back({name, ++seen[name], line});
    }
    return calls;
}

bool CanInjectFaults() {
    if (access(kStrace, X_OK) != 0) return false;
    // Having the program is not enough, as the system may forbid tracing; a small trial run with
    // an injected error shows whether it works.
    return RunQuietly({kStrace, "-qq", "-o", "/dev/null", "-e", "trace=getpid", "-e",
                       "inject=getpid:error=EIO:when=1", "/bin/true"}) == 0;
}

std::vector<TracedCall> TraceRun(Board& board, const std::vector<std::string>& arguments,
                                 const std::string& syscalls, RunResult* result) {
    const std::string trace = TraceFile();
    board.wrapper = {kStrace, "-f", "-qq", "-y", "-o", trace, "-e", "trace=" + syscalls};
    RunResult run = board.Run(arguments);
    // Cleared so that later runs of the same board are not traced into a deleted log.
    board.wrapper.clear();
    std::vector<TracedCall> calls = ReadTrace(trace);
    if (calls.empty()) std::printf("untraced run (%d):\n%s\n", run.exitCode, run.output.c_str());
    unlink(trace.c_str());
    if (result) *result = run;
    return calls;
}

std::vector<TracedCall> TraceCommand(const std::vector<std::string>& command, const std::string& syscalls) {
    const std::string trace = TraceFile();
    std::vector<std::string> traced{kStrace, "-f", "-qq", "-y", "-o", trace, "-e", "trace=" + syscalls};
    traced.insert(traced.end(), command.begin(), command.end());
    RunQuietly(traced);
    std::vector<TracedCall> calls = ReadTrace(trace);
    unlink(trace.c_str());
    return calls;
}

std::vector<TracedCall> CallsNamed(const std::vector<TracedCall>& calls, const std::set<std::string>& names) {
    std::vector<TracedCall> named;
    for (const TracedCall& call : calls)
        if (names.count(call.name)) named.push_back(call);
    return named;
}

std::vector<TracedCall> CallsBetween(const std::vector<TracedCall>& calls, const std::string& from,
                                     const std::string& to) {
    std::vector<TracedCall> between;
    for (const TracedCall& call : calls) {
        // An empty result means the start has not been found yet. If it never appears, the result
        // stays empty.
        if (between.empty() && call.line.find(from) == std::string::npos) continue;
        between.push_back(call);
        // The first call cannot also be the end, even when its line holds both texts. Without a
        // later match the span runs to the last call.
        if (between.size() > 1 && call.line.find(to) != std::string::npos) break;
    }
    return between;
}

std::vector<std::string> FaultAt(const TracedCall& call, const std::string& error) {
    // For the third write and "EIO" the last argument becomes "inject=write:error=EIO:when=3".
    const std::string what = error == "KILL" ? "signal=SIGKILL" : error == "TERM" ? "signal=SIGTERM" : "error=" + error;
    return {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call.name,
            "-e", "inject=" + call.name + ":" + what + ":when=" + std::to_string(call.ordinal)};
}

std::string FaultPlace(const TracedCall& call, const std::string& error) {
    return error + " at " + call.name + " #" + std::to_string(call.ordinal) + ": ";
}

// The variable's presence decides; its value is not read, so "0" also asks for the full sweep.
bool FullFaultSweep() { return std::getenv("ZEMOT_SWEEP_FULL") != nullptr; }

std::vector<std::string> SweepErrors() {
    return FullFaultSweep() ? std::vector<std::string>{"ENOSPC", "EIO", "EACCES"} : std::vector<std::string>{"EIO"};
}
