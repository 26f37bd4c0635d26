// What the code under test writes to standard output (the console), caught
// between the two calls: the descriptor is pointed at a scratch file and back.
#pragma once

#include <string>

// Starts catching; a second start before the end is refused by an abort.
void StartCapturingStdout();
// Ends catching, gives standard output back and returns what was written.
std::string CapturedStdout();
