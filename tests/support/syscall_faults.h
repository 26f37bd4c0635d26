// Faults on purpose through strace, without any change to the program: a
// run is traced once to number its system calls, then run again with one
// call failed with an error, or with the process killed just before it, as a
// power cut would end it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/board_fixture.h"

constexpr const char* kStrace = "/usr/bin/strace";

struct TracedCall {
    std::string name;  // the system call
    int ordinal = 0;   // 1 for its first call in the run, and so on
    std::string line;  // as strace shows it, descriptors with their paths
};

// True when strace can trace and tamper with a process on this machine.
bool CanInjectFaults();

// The calls of the named system calls (comma-separated) that a run of the
// board makes, in order; the run's own result in `result` when one is given.
std::vector<TracedCall> TraceRun(Board& board, const std::vector<std::string>& arguments,
                                 const std::string& syscalls, RunResult* result = nullptr);
// The same for any command line (the first word a full path).
std::vector<TracedCall> TraceCommand(const std::vector<std::string>& command, const std::string& syscalls);

// The calls of an `strace -f -y -o` log, in order.
std::vector<TracedCall> ReadTrace(const std::string& path);

// Runs a command line (the first word a full path) with its output thrown
// away; its exit code, or 128 + the signal that ended it.
int RunQuietly(const std::vector<std::string>& command);

// The calls whose system call is one of `names`, in order.
std::vector<TracedCall> CallsNamed(const std::vector<TracedCall>& calls, const std::set<std::string>& names);

// The calls from the first whose line holds `from` to the next after it
// whose line holds `to`, both included.
std::vector<TracedCall> CallsBetween(const std::vector<TracedCall>& calls, const std::string& from,
                                     const std::string& to);

// strace arguments that make the call fail with `error` (ENOSPC, EIO,
// EACCES), or kill the process just before it when `error` is "KILL", or
// send it SIGTERM there when `error` is "TERM".
std::vector<std::string> FaultAt(const TracedCall& call, const std::string& error);

// Where a fault was made, to begin a note: "EIO at write #3: ".
std::string FaultPlace(const TracedCall& call, const std::string& error);

// True when ZEMOT_SWEEP_FULL asks for the full sweep.
bool FullFaultSweep();
// The errors a sweep fails each call with: ENOSPC, EIO and EACCES for the
// full sweep, else EIO alone.
std::vector<std::string> SweepErrors();
