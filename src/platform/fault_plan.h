// Failures on purpose, for tests: entries put in front of the host's file
// services that count every operation by kind and make the k-th one of a kind
// fail with a chosen DOS error, or end the process there as a power cut
// would, and that know the files opened and not closed yet; and a clock
// whose sleeps take no time. Nothing in the program itself puts these in
// place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileOperationKind {
    Open,
    Read,
    Write,
    Seek,       // also the position and the end of a file
    Truncate,
    Flush,
    Lock,       // taking and releasing a byte-range lock
    Rename,
    Erase,
    Close,
    Search,     // a directory search
    UniqueName,
    Size,       // the size of an open file or of a file by name
    MakeDirectory,
    Probe,      // what a path is: a file, a directory or nothing
    Count
};
constexpr int kFileOperationKinds = static_cast<int>(FileOperationKind::Count);

// "open", "read", ..., "uniquename", "size", "mkdir", "probe".
const char* FileOperationName(FileOperationKind kind);
bool FileOperationByName(const std::string& name, FileOperationKind& kind);

// Exit code of a process ended as by a power cut.
constexpr int kPowerCutExitCode = 250;

struct FaultPlan {
    FileOperationKind kind = FileOperationKind::Write;
    uint64_t at = 0;        // the k-th operation of the kind, from 1; 0: none
    uint64_t times = 1;     // how many from there on fail; 0: every later one
    uint16_t error = 0;     // DOS error given back; a failed probe finds nothing
    bool powerCut = false;  // end the process before the operation instead
};

// Puts counting entries in front of the file services in force, with the
// plan (a plan with `at` 0 only counts). Counts start at 0.
void InstallFaultPlan(const FaultPlan& plan);
// The services that were in force before, and counts that no longer move.
void RemoveFaultPlan();
// Operations of the kind made since the plan was put in place.
uint64_t OperationsMade(FileOperationKind kind);
// True once the planned failure was given back.
bool FaultGiven();
// The files opened through the services since the plan was put in place and
// not closed since, each by the DOS path it was opened by, in the order of
// their opens: at the end of a run, what the run left open.
std::vector<std::string> FilesLeftOpen();

// Parses "KIND@K=ERROR", "KIND@K=cut" or "KIND@K+N=ERROR" (N failures in a
// row, 0 for all later ones); "count" is a plan that only counts.
bool ParseFaultPlan(const std::string& text, FaultPlan& plan);

// A clock that moves only by the sleeps, which return at once.
void UseInstantClock();
void UseHostClock();
// Milliseconds slept on the instant clock since it was put in place.
int64_t InstantClockSlept();

}  // namespace platform
