// The end of a run by a file failure that nothing handles.
#pragma once

#include <cstdint>
#include <string>

// One console line naming the error number, the operation and the file; the
// exit code is the error number.
[[noreturn]] void FailOnFile(uint16_t error, const std::string& operation, const std::string& path);
