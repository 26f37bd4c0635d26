// Process, environment and clock services of the host.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Value of an environment variable; `isSet` tells whether it exists.
std::string GetEnvironment(const std::string& name, bool* isSet = nullptr);

// The host's current directory, ending in a separator.
std::string CurrentDirectory();

// The program's directory, ending in a separator: ZEMOT_HOME when set, else
// the directory of argv[0] when it holds a "/", else the PATH entry that holds
// the program.
std::string ProgramDirectory(const char* argv0);

struct LocalTime {
    int year = 0;    // four digits
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int weekday = 0;  // 0 = Sunday
};
LocalTime Now();

void SleepMilliseconds(int milliseconds);
// A clock that only moves forward, in milliseconds from an arbitrary start.
int64_t MonotonicMilliseconds();

[[noreturn]] void EndProcess(int exitCode);
// Ends the process on the spot, as a power cut would: nothing is flushed,
// closed or put back.
[[noreturn]] void EndProcessAbruptly(int exitCode);

// Holds off the signals that end a run and can be caught (interrupt, hangup,
// quit, terminate) while a change of a shared file is in flight, so that the
// change is finished or taken back before the signal ends the process. Holds
// nest; a signal that came meanwhile is delivered when the last one ends.
void HoldEndingSignals();
void ReleaseEndingSignals();

}  // namespace platform
