// Files held in memory and served through the host's file-services table, so
// that code which reads files can be fed bytes without touching the disk.
// Only reading is served; every other operation is refused.
#pragma once

#include <map>
#include <string>

namespace fuzzing {

// The files by the DOS path they are opened by, without regard to case;
// cleared and refilled freely.
std::map<std::string, std::string>& MemoryFiles();

// Empties the memory files, and forgets every file opened on them (a run
// that ended by a file failure leaves its files open); the map to refill.
std::map<std::string, std::string>& FreshMemoryFiles();

// Puts the memory files in place of the host's (once is enough).
void ServeMemoryFiles();

// Sends the program's console output to nowhere, so fuzzing stays quiet.
void SilenceConsole();

// An end of the process (ExitRun, HaltRun, a file failure) comes back to the
// target as this, thrown, instead of ending the fuzzer.
struct ProcessEnded {
    int exitCode;
};
void CatchProcessEnds();

// Aborts (a finding for the fuzzer) when the condition does not hold.
void Require(bool condition, const char* what);

}  // namespace fuzzing
