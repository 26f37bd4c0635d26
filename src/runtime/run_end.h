// The two ends of a run, and the end by a file failure that nothing handles.
#pragma once

#include <cstdint>
#include <string>

// Closing lines, the pause of /P, an empty line in the activity log, exit 0.
[[noreturn]] void ExitRun();
// The normal colour back, exit 0 at once.
[[noreturn]] void HaltRun();
// One console line naming the error number, the operation and the file; the
// exit code is the error number.
[[noreturn]] void FailOnFile(uint16_t error, const std::string& operation, const std::string& path);
