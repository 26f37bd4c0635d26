// The command line as a Linux user meets it: the usage text of --help and
// the options that begin with "--".
#pragma once

#include <string>

// The text of zemot --help: plain ASCII, ends in a line end.
std::string UsageText();

// True for the options that begin with "--" and that the program knows:
// --check, --help and --version.
bool IsKnownLongOption(const std::string& argument);
