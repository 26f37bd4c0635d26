// The raw terminal on a POSIX host.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/terminal.h"

namespace platform {

namespace {

bool rawModeActive = false;
struct termios savedMode;

void RestoreAtExit() { RestoreInputMode(); }

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void WriteOutput(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a closed console loses the text, never the run
        }
        done += static_cast<size_t>(n);
    }
}

void EnterRawInputMode() {
    if (rawModeActive || !InputIsTerminal()) return;
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    struct termios raw = savedMode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    static bool registered = false;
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
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return InputResult::Byte;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return InputResult::Timeout;
        return InputResult::EndOfInput;
    }
}

}  // namespace platform
