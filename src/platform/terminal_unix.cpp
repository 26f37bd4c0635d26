// The raw terminal on a POSIX host.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace platform {

namespace {

// Set only while `savedMode` holds the mode to go back to; the signal handler relies on this
// before it uses `savedMode`.
volatile sig_atomic_t rawModeActive = 0;
struct termios savedMode;

// Read by a signal handler, so a fixed buffer and nothing allocated.
char outputReset[64];
volatile sig_atomic_t outputResetLength = 0;

void RestoreAtExit() { RestoreInputMode(); }

// Only async-signal-safe calls: write, tcsetattr, signal, raise.
void EndBySignal(int signalNumber) {
    if (outputResetLength > 0) {
        ssize_t ignored = write(STDOUT_FILENO, outputReset, static_cast<size_t>(outputResetLength));
        (void)ignored;
    }
    if (rawModeActive) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    // The signal is blocked while its own handler runs, so the raise below stays pending until the
    // handler returns. The default action then ends the process, and the parent sees a death by
    // that signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

namespace {

// write may take fewer bytes than asked, so the loop goes on from `done` until the whole string is
// out.
void WriteAll(int descriptor, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a closed console loses the text, never the run
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void WriteOutput(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes); }
void WriteErrorOutput(const std::string& bytes) { WriteAll(STDERR_FILENO, bytes); }

void EnterRawInputMode() {
    // A second call must not get past here: it would save the raw mode as the one to restore.
    if (rawModeActive || !InputIsTerminal()) return;
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    struct termios raw = savedMode;
    // ISIG is left on, so Ctrl-C still raises its signal. Without ICRNL the Enter key arrives as
    // 13, not 10, and without IXON Ctrl-S and Ctrl-Q arrive as bytes.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // A read waits for one byte with no timer of its own; time limits come from poll in
    // ReadInputByte.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    static bool registered = false;
    // Registered once, however often raw mode is left and entered again.
    if (!registered) {
        std::atexit(RestoreAtExit);
        registered = true;
    }
    rawModeActive = true;
}

void RestoreInputMode() {
    if (!rawModeActive) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    rawModeActive = false;
}

void GuardTerminalAtEveryEnd() {
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead, and WriteAll gives
    // up on the text.
    signal(SIGPIPE, SIG_IGN);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction ending;
        std::memset(&ending, 0, sizeof ending);
        ending.sa_handler = EndBySignal;
        sigemptyset(&ending.sa_mask);
        sigaction(signalNumber, &ending, nullptr);
    }
}

void SetOutputReset(const std::string& bytes) {
    // The length is zero while the buffer changes, so a signal in the middle of the copy writes
    // nothing rather than a mix of old and new bytes.
    outputResetLength = 0;
    size_t length = bytes.size() < sizeof outputReset ? bytes.size() : sizeof outputReset;
    std::memcpy(outputReset, bytes.data(), length);
    outputResetLength = static_cast<sig_atomic_t>(length);
}

InputResult ReadInputByte(int timeoutMs, unsigned char& byte) {
    struct pollfd wait;
    wait.fd = STDIN_FILENO;
    wait.events = POLLIN;
    for (;;) {
        wait.revents = 0;
        int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return InputResult::EndOfInput;
        }
        if (ready == 0) return InputResult::Timeout;
        // At end of input poll also reports the descriptor as ready; the read then returns 0 and
        // falls through to EndOfInput.
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return InputResult::Byte;
        if (n < 0 && errno == EINTR) continue;
        // On a non-blocking input the announced byte may be gone by now, which is no end of input.
        if (n < 0 && errno == EAGAIN) return InputResult::Timeout;
        return InputResult::EndOfInput;
    }
}

}  // namespace platform
