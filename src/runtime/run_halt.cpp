#include "runtime/run_halt.h"

#include "console/console.h"
#include "platform/host_process.h"

void HaltRun(int exitCode) {
    console::RestoreNormalColor();
    console::Shutdown();
    platform::EndProcess(exitCode);
}
