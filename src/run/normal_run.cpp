#include "run/normal_run.h"

#include "console/console.h"
#include "run/configuration.h"
#include "run/dispatch.h"
#include "run/not_built.h"
#include "run/run_end.h"
#include "run/run_state.h"

void RunNormal() {
    if (!hostConfig.nodeNumber.empty())
        console::WriteLine("+  Multi-Node system detected: Node (" + hostConfig.nodeNumber + ")");
    ReadConfigurationAndLog();
    CheckUserFilePath();
    ReportModeNotBuilt("The scan of the board's log");
}
