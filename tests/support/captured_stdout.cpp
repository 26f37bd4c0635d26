/*
 * Points the standard output descriptor at a temporary file and later restores it, which catches
 * stdio output and direct writes alike. The saved descriptor also serves as the state: -1 means
 * that no capture is running.
 */
#include "support/captured_stdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int savedStdout = -1;
std::FILE* scratch = nullptr;

}  // namespace

void StartCapturingStdout() {
    if (savedStdout != -1) std::abort();
    std::fflush(stdout);
    scratch = std::tmpfile();
    savedStdout = dup(STDOUT_FILENO);
    if (!scratch || savedStdout < 0 || dup2(fileno(scratch), STDOUT_FILENO) < 0) std::abort();
}

std::string CapturedStdout() {
    if (savedStdout == -1) std::abort();
    // Buffered text must reach the scratch file before the descriptor is switched back.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    savedStdout = -1;
    std::string text;
    std::rewind(scratch);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, scratch)) > 0) text.append(buffer, got);
    std::fclose(scratch);
    scratch = nullptr;
    return text;
}
