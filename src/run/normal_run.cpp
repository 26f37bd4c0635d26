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
#include "runtime/activity_log.h"
#include "runtime/configuration.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"
#include "screens/screen_files.h"

namespace {

// A call of this many lines or fewer never got past the connection.
constexpr uint16_t kLinesOfACallNeverStarted = 3;

// One line on the console, one entry in the activity log, the end.
[[noreturn]] void EndWith(const std::string& shown, const std::string& logged) {
    console::WriteLine(shown);
    LogActivity(logged);
    ExitRun();
}

// The caller was notified since the last zap: the drop is only counted (in
// ZEMOT.DAT already, where it had `storedCount`). `inUserIndex` is the
// lookup made already, if one was.
[[noreturn]] void CountRepeatedDrop(const std::string& name, uint16_t storedCount,
                                    std::optional<bool> inUserIndex = std::nullopt) {
    const std::string trimmed = Trim(name);
    console::Write("!  ");
    console::WriteGlyphs(trimmed);
    console::WriteLine(" already notified, no message posted, no screen update");
    LogActivity(trimmed + " already notified, has dropped " + Decimal(int64_t{storedCount} + 1) + " time(s)!");
    console::WriteLine(kStepMark + "Updating Notification/User Data Files...");
    if (inUserIndex ? *inUserIndex : FindUserInIndex(name)) AddUserDrop(name);
    ExitRun();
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
        ExitRun();
    }
    if (callRecord.incomplete)
        EndWith("?  Incomplete Connection, no message posted", "Incomplete connection, no message sent");
    if (callRecord.linesRead <= kLinesOfACallNeverStarted)
        EndWith("!  BLAM!!... never even got started...", "Connection not fully established!");

    // Each look for the caller's record is one step with its count or add,
    // so that nodes the caller dropped on at the same moment notify once. A
    // record whose notice a run that ended without posting it left pending
    // is claimed, and this run posts the notice instead.
    const DropFound again = CountDropAgain(name);
    if (again.look == DropLook::Notified) CountRepeatedDrop(name, again.stored);

    console::WriteLine(kStepMark + "Adding User To Notification/User Data Files...");
    FindHandle(name);
    // A notice follows only for a user of the board: the record is marked
    // pending until it is saved. When the index cannot be read the caller may
    // be a user: the mark stays for a later run to post the notice.
    const std::optional<bool> lookedUp = LookUpUserInIndex(name);
    const bool inUserIndex = lookedUp.value_or(false);
    if (again.look == DropLook::None) {
        const DropFound added = AddDropRecord(name, lookedUp.value_or(true));
        if (added.look == DropLook::Notified) CountRepeatedDrop(name, added.stored, inUserIndex);
    }
    if (inUserIndex) {
        AddUserDrop(name);
        // The mark is cleared right after the save, before anything else can
        // end the run and leave it for a second notice.
        PostCarrierDropNotice([&name] { FinishDropNotice(name); });
        if (settings.doScreen && !runSwitches.noScreenUpdate)
            RefreshScreenFiles(settings.screenFile2.empty() ? kScreensAppendOne : kScreensAppendTwo);
        ExitRun();
    }
    // Not a user after all: a mark taken over from an earlier run is cleared.
    if (lookedUp.has_value()) FinishDropNotice(name);
    EndWith("!  Not a vaild user, no action....", "Invalid User Name, no action");
}
