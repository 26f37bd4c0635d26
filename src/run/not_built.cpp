/*
 * Names the mode on the console, then ends the run.
 */
#include "run/not_built.h"

#include "console/console.h"
#include "run/run_end.h"

void ReportModeNotBuilt(const std::string& mode) {
    console::WriteLine("?  " + mode + " is not built yet");
    ExitRun();
}
