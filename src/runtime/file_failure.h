// The end of a run by a file failure that nothing handles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One console line naming the error number, the operation and the file; the
// exit code is the error number.
[[noreturn]] void FailOnFile(uint16_t error, const std::string& operation, const std::string& path);

// What a run that fails this way says after that line, once: set while the
// run holds work that a later run takes up; an empty one says nothing.
void SetFailureNote(const std::function<void()>& note);
