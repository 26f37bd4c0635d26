// zemot --check: for a sysop setting up or changing a board, what the
// configuration sets and the state of every file a run of this node needs.
#pragma once

#include <string>
#include <vector>

// Prints the report and ends the process: 0 when a run would find
// everything it needs, else 1. Needs no RA to start and writes no file.
// The arguments after --check may name another configuration with /C.
[[noreturn]] void RunCheck(const std::vector<std::string>& arguments, const char* argv0);
