// The end of a run by a file failure that nothing handles.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

// One console line naming the error number, the operation and the file; the
// exit code is the error number.
[[noreturn]] void FailOnFile(const platform::Status& status);

// What a run that fails this way says after that line, once: set while the
// run holds work that a later run takes up; an empty one says nothing.
void SetFailureNote(const std::function<void()>& note);
