/*
 * Ends the process after closing the kept files with failures ignored, so FailOnFile, which ends
 * here, is not entered again.
 */
#include "runtime/run_halt.h"

#include "console/console.h"
#include "platform/host_process.h"
#include "runtime/run_state.h"

void HaltRun(int exitCode) {
    CloseKeptFiles();
    console::RestoreNormalColor();
    console::Shutdown();
    platform::EndProcess(exitCode);
}
