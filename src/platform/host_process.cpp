// The clock and the end of the process as the program calls them, through the table in force.
#include "platform/host_process.h"

#include <cstdlib>

#include "platform/host_services.h"
#include "platform/terminal.h"

namespace platform {

namespace {

const ProcessServices* processServices = &kNativeProcessServices;

}  // namespace

const ProcessServices& CurrentProcessServices() { return *processServices; }

void InstallProcessServices(const ProcessServices* services) {
    processServices = services ? services : &kNativeProcessServices;
}

void SleepMilliseconds(int milliseconds) { processServices->sleep(milliseconds); }
int64_t MonotonicMilliseconds() { return processServices->monotonic(); }
LocalTime Now() { return processServices->now(); }

void EndProcess(int exitCode) {
    RestoreInputMode();
    processServices->exit(exitCode);
    std::abort();  // an exit entry that returned
}

}  // namespace platform
