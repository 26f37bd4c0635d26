// The clock services the program calls, through the table in force.
#include "platform/host_process.h"

#include "platform/host_services.h"

namespace platform {

namespace {

const ClockServices* clockServices = &kNativeClockServices;

}  // namespace

const ClockServices& CurrentClockServices() { return *clockServices; }

void InstallClockServices(const ClockServices* services) {
    clockServices = services ? services : &kNativeClockServices;
}

void SleepMilliseconds(int milliseconds) { clockServices->sleep(milliseconds); }
int64_t MonotonicMilliseconds() { return clockServices->monotonic(); }

}  // namespace platform
