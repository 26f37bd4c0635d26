#include "run/normal_run.h"

#include <optional>

#include "base/text.h"
#include "console/console.h"
#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "host/host_config.h"
#include "host/last_call.h"
#include "host/log_scan.h"
#include "host/user_index.h"
#include "notices/user_notices.h"
#include "platform/dos_files.h"
#include "run/call_steps.h"
#include "runtime/activity_log.h"
#include "runtime/configuration.h"
#include "runtime/run_state.h"
#include "screens/screen_files.h"

namespace {

// A call of this many lines or fewer never got past the connection.
constexpr uint16_t kLinesOfACallNeverStarted = 3;

// One line on the console, one entry in the activity log, the end.
[[noreturn]] void EndWith(const std::string& shown, const std::string& logged) {
    console::WriteLine(shown);
    LogActivity(logged);
    FinishNormalRun();
}

}  // namespace

void RunNormal() {
    if (!hostConfig.nodeNumber.empty())
        console::WriteLine("+  Multi-Node system detected: Node (" + hostConfig.nodeNumber + ")");
    // Every data file from here on is opened for shared reading and writing:
    // the board and the other nodes may hold the same files.
    ReadConfigurationAndLog();
    CheckUserFilePath();

    console::WriteLine(kStepMark + "Reading RA config....");
    ReadHostConfig();
    LogActivity("Log Scanned: " + hostConfig.boardLogPath);
    console::WriteLine(kStepMark + "Scanning RA logfile: " + platform::FullPath(hostConfig.boardLogPath));
    ScanLog();

    const std::string& name = callRecord.callerName;
    if (DosUpperCase(TrimBlanks(name)) == "GUEST") {
        console::WriteLine("!  Basic Guest Account; No Action");
        callRecord.dropped = false;
    }
    if (!callRecord.dropped) {
        console::WriteLine(kStepMark + "No dropped carrier...");
        FinishNormalRun();
    }
    if (callRecord.incomplete)
        EndWith("?  Incomplete Connection, no message posted", "Incomplete connection, no message sent");
    if (callRecord.linesRead <= kLinesOfACallNeverStarted)
        EndWith("!  BLAM!!... never even got started...", "Connection not fully established!");

    CountDroppedCall();
}
