// The command line.
#pragma once

#include <string>
#include <vector>

// Reads every argument into RunSwitches (and /C into the configuration file
// name). Ends the run for a bad argument (HaltRun) and for /N (ExitRun).
void ParseSwitches(const std::vector<std::string>& arguments);
