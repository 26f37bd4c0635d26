// The command line.
#pragma once

#include <string>
#include <vector>

// What the dispatch does after the arguments are read.
enum class SwitchOutcome {
    RunMode,         // every argument was read: run the mode the flags choose
    BadArgument,     // an argument did not begin with "-" or "/"
    NewScreenFiles,  // /N: write the screen files anew and end the run
};

// Reads the arguments into RunSwitches (and /C into the configuration file
// name), in order, up to the first one that decides the run (a bad argument
// or /N); it only parses, the dispatch acts on the outcome.
SwitchOutcome ParseSwitches(const std::vector<std::string>& arguments);
