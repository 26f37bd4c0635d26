// Process, environment and clock services on a POSIX host.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host_process.h"
#include "platform/host_services.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// An empty string stays empty, since a lone separator added to it would name the root.
// "/opt/zemot" becomes "/opt/zemot/", "C:" becomes "C:\".
std::string WithSeparator(std::string dir) {
    if (dir.empty()) return dir;
    char last = dir.back();
    if (last == '/' || last == '\\') return dir;
    // A DOS-style value keeps DOS separators.
    bool dosStyle = dir.find('\\') != std::string::npos || (dir.size() >= 2 && dir[1] == ':');
    return dir + (dosStyle ? '\\' : '/');
}

// Keeps the slash: "/usr/bin/x" gives "/usr/bin/". A path without a slash gives an empty string.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Only leading "./" parts are dropped: "./bin/" under "/home/a/" gives "/home/a/bin/", while "../"
// stays in the result as it is.
std::string MakeAbsolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string dir = CurrentDirectory();
    std::string rest = path;
    while (rest.rfind("./", 0) == 0) rest = rest.substr(2);
    return dir + rest;
}

}  // namespace

std::string GetEnvironment(const std::string& name, bool* isSet) {
    const char* value = std::getenv(name.c_str());
    if (isSet) *isSet = value != nullptr;
    return value ? std::string(value) : std::string();
}

std::string CurrentDirectory() {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return std::string("./");
    return WithSeparator(buffer);
}

std::string ProgramDirectory(const char* argv0) {
    bool homeSet = false;
    std::string home = GetEnvironment("ZEMOT_HOME", &homeSet);
    // A variable that is set but empty counts as unset, so the search goes on with argv[0].
    if (homeSet && !home.empty()) return WithSeparator(home);
    std::string self = argv0 ? argv0 : "";
    if (self.find('/') != std::string::npos) return MakeAbsolute(DirectoryOf(self));
    std::string path = GetEnvironment("PATH");
    size_t start = 0;
    // The test is <= so that an empty entry at the end is still tried: "/bin:" has size 5, and the
    // second pass starts at 5. An empty entry stands for the current directory.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
        std::string candidate = dir + "/" + self;
        struct stat st;
        // Directories can carry the execute bit too, so the regular file test keeps them out; with
        // an empty argv[0] the candidate is the directory itself and fails here.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return MakeAbsolute(WithSeparator(dir));
        start = end + 1;
    }
    return CurrentDirectory();
}

namespace {

LocalTime NativeNow() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    LocalTime now;
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    now.second = local.tm_sec;
    // Microseconds to hundredths, cut and not rounded: 987654 gives 98.
    now.hundredths = static_cast<int>(tv.tv_usec / 10000);
    now.weekday = local.tm_wday;
    return now;
}

void NativeSleep(int milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec wait;
    wait.tv_sec = milliseconds / 1000;
    // The nanosecond field must stay below one second: 1500 ms is split into 1 s and 500000000 ns.
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the time still to wait back into `wait`, so a sleep broken by a signal goes
    // on with the remainder instead of starting over.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

int64_t NativeMonotonic() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, so that a 32-bit time_t cannot overflow.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs the atexit handlers and flushes the stdio streams, unlike EndProcessAbruptly.
void NativeExit(int exitCode) { std::exit(exitCode); }

}  // namespace

const ProcessServices kNativeProcessServices = {
    .sleep = NativeSleep,
    .monotonic = NativeMonotonic,
    .now = NativeNow,
    .exit = NativeExit,
};

void EndProcessAbruptly(int exitCode) { _exit(exitCode); }

namespace {

int signalHolds = 0;

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

void HoldEndingSignals() {
    // Only the outermost hold blocks the signals; inner ones just raise the count.
    if (signalHolds++ > 0) return;
    const sigset_t set = EndingSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseEndingSignals() {
    // A release without a hold does nothing and keeps the count from going below zero. After two
    // holds the first release leaves 1 and returns, the second reaches 0 and unblocks.
    if (signalHolds == 0 || --signalHolds > 0) return;
    const sigset_t set = EndingSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace platform
