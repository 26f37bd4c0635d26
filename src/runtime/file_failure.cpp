#include "runtime/file_failure.h"

#include <utility>

#include "console/console.h"
#include "runtime/run_halt.h"

namespace {

std::function<void()> failureNote;

}  // namespace

void SetFailureNote(const std::function<void()>& note) { failureNote = note; }

void FailOnFile(const platform::Status& status) {
    // A base's refusal is never a file failure; should one come here, the
    // run still ends with a failure's exit code.
    const uint16_t error = status.error ? status.error : uint16_t{1};
    console::SetColor(console::kLightRed);
    console::WriteLine("!  I/O error " + std::to_string(error) + " " + status.operation + " " + status.path);
    // Taken first: a failure while the note is given ends the run plainly.
    const std::function<void()> note = std::move(failureNote);
    failureNote = nullptr;
    if (note) note();
    HaltRun(error);
}
