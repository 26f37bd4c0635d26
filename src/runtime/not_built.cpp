/*
 * Names the mode on the console and leaves through ExitRun, normally with exit code 0.
 */
#include "runtime/not_built.h"

#include "console/console.h"
#include "runtime/run_end.h"

void ReportModeNotBuilt(const std::string& mode) {
    console::WriteLine("?  " + mode + " is not built yet");
    ExitRun();
}
