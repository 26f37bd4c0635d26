#include "runtime/run_end.h"

#include "console/console.h"
#include "platform/host_process.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

constexpr int kPauseSteps = 10000;  // of one millisecond each

void PauseBeforeExit() {
    console::DiscardWaitingKeys();
    console::SetColor(console::kWhite);
    console::Write("Program paused (10 sec)  press any key to Exit...  ");
    // Steps of one millisecond; the clock keeps their total at ten seconds
    // however long each step really takes.
    const int64_t deadline = platform::MonotonicMilliseconds() + kPauseSteps;
    for (int step = 0; step < kPauseSteps && !console::KeyWaiting(); ++step) {
        if (platform::MonotonicMilliseconds() >= deadline) break;
        console::Delay(1);
    }
    console::Write("\r");
    console::ClearToEndOfLine();
}

}  // namespace

void ExitRun() {
    // The record files kept from step to step: the work on them is done.
    for (platform::File* file : FilesOf(keptRecordFiles))
        if (file->IsOpen())
            if (platform::Status status = platform::CloseFile(*file)) FailOnFile(status);
    console::WriteLine();
    console::WriteLine("ZEMOT done - thanks for keeping the lines clean.");
    if (runSwitches.pauseAtExit) PauseBeforeExit();
    console::RestoreNormalColor();
    if (activityLogWritten) LogActivity(std::string(), kLogEmptyLine);
    CloseActivityLog();
    console::WriteLine();
    console::Shutdown();
    platform::EndProcess(0);
}
