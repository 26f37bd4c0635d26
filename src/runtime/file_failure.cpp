#include "runtime/file_failure.h"

#include <utility>

#include "console/console.h"
#include "runtime/run_halt.h"

namespace {

std::function<void()> failureNote;

}  // namespace

void SetFailureNote(const std::function<void()>& note) { failureNote = note; }

void FailOnFile(uint16_t error, const std::string& operation, const std::string& path) {
    console::SetColor(console::kLightRed);
    console::WriteLine("!  I/O error " + std::to_string(error) + " " + operation + " " + path);
    // Taken first: a failure while the note is given ends the run plainly.
    const std::function<void()> note = std::move(failureNote);
    failureNote = nullptr;
    if (note) note();
    HaltRun(error);
}
