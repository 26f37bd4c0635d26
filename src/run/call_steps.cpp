#include "run/call_steps.h"

#include <optional>
#include <utility>
#include <string>

#include "base/text.h"
#include "console/console.h"
#include "drops/counted_calls.h"
#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "host/last_call.h"
#include "host/user_index.h"
#include "notices/user_notices.h"
#include "platform/file_retry.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"
#include "screens/screen_files.h"

namespace {

// The call this run works on, and its claim.
HeldCall held;

void Mark(uint16_t steps) { MarkCallSteps(held, steps); }

uint16_t ScreenBit(size_t number) { return static_cast<uint16_t>(kCallScreenFile << number); }

bool Done(uint16_t step) { return (held.call.done & step) != 0; }

// The drop counted in ZEMOT.USR for a user of the board, once.
// A ZEMOT.USR that cannot be opened leaves the step for a later run.
void CountUserDrop(const std::string& name, bool inUserIndex) {
    if (!inUserIndex) return Mark(kCallUserDrops);
    if (!Done(kCallUserDrops)) AddUserDrop(name, [] { Mark(kCallUserDrops); });
}

// Complete once every step due is done.
void MarkCompleteWhenDone() {
    if (Done(kCallDropData) && Done(kCallUserDrops) && Done(kCallNotice)) Mark(kCallComplete);
}

// The caller was notified since the last zap: the drop is only counted (in
// ZEMOT.DAT already, where it had `storedCount`). `inUserIndex` is the
// lookup made already, if one was.
void CountRepeatedDrop(const std::string& name, uint16_t storedCount, std::optional<bool> inUserIndex) {
    const std::string trimmed = Trim(name);
    console::WriteLineWithName("!  ", trimmed, " already notified, no message posted, no screen update");
    LogActivity(trimmed + " already notified, has dropped " + Decimal(int64_t{storedCount} + 1) + " time(s)!");
    console::WriteLine(kStepMark + "Updating Notification/User Data Files...");
    CountUserDrop(name, inUserIndex ? *inUserIndex : FindUserInIndex(name));
    Mark(kCallNotice);
    MarkCompleteWhenDone();
}

// The handle from LASTCALL.BBS, looked up once for the call.
void TakeHandle(const std::string& name) {
    if (Done(kCallHandle)) {
        callRecord.handle = held.call.handle;
        return;
    }
    FindHandle(name);
    held.call.handle = callRecord.handle;
    Mark(kCallHandle);
}

// The notice and the screen entries of a first drop of a user; the call is
// complete once the notice is saved.
void NotifyUser(const std::string& name) {
    if (!Done(kCallNotice)) {
        // The mark is cleared right after the save, before anything else can
        // end the run and leave it for a second notice.
        PostCarrierDropNotice([&name] {
            FinishDropNotice(name);
            Mark(kCallNotice);
        });
        ReleaseNoticeClaim();
        if (!Done(kCallNotice)) {
            console::SetColor(console::kYellow);
            console::WriteLineWithName("?  The notice to ", Trim(name), " is kept for the next run");
            console::SetColor(console::kCyan);
        }
    }
    const size_t screenFiles = settings.screenFile2.empty() ? kScreenAppendFiles / 2 : kScreenAppendFiles;
    bool screensLeft = false;
    for (size_t number = 0; number < screenFiles; ++number) screensLeft = screensLeft || !Done(ScreenBit(number));
    if (settings.doScreen && !Done(kCallNoScreens) && screensLeft)
        AppendScreenEntries(settings.screenFile2.empty() ? kScreensAppendOne : kScreensAppendTwo,
                            [](size_t number) { return !Done(ScreenBit(number)); },
                            [](size_t number) { Mark(ScreenBit(number)); });
    MarkCompleteWhenDone();
}

void NotAUser(const std::string& name, const std::optional<bool>& lookedUp) {
    // Not a user after all: a mark taken over from an earlier run is cleared.
    // When the index could not be read, the caller may be one: the call is
    // left for a later run to count in ZEMOT.USR and notify.
    if (lookedUp.has_value()) {
        FinishDropNotice(name);
        Mark(kCallUserDrops | kCallNotice);
        MarkCompleteWhenDone();
    } else {
        ReleaseNoticeClaim();
    }
    console::WriteLine("!  Not a vaild user, no action....");
    LogActivity("Invalid User Name, no action");
}

// The steps of the held call not done yet, for the caller of CallRecord. A
// run that fails on the way says that the rest is kept.
void DoCallSteps() {
    const std::string name = callRecord.callerName;
    SetFailureNote([name] {
        console::SetColor(console::kYellow);
        console::WriteLineWithName("?  The rest of the call of ", Trim(name), " is kept for the next run");
        console::SetColor(console::kCyan);
        LogActivity("Call of " + Trim(name) + " kept for the next run");
    });
    if (Done(kCallDropData)) {
        // Counted in ZEMOT.DAT by an earlier run, which ended before the rest.
        if (!Done(kCallFirstDrop)) {
            CountUserDrop(name, FindUserInIndex(name));
            Mark(kCallNotice);
            return MarkCompleteWhenDone();
        }
        TakeHandle(name);
        const std::optional<bool> lookedUp = LookUpUserInIndex(name);
        if (!lookedUp.value_or(false)) return NotAUser(name, lookedUp);
        CountUserDrop(name, true);
        // A notice not posted yet is this call's to post, with the screen
        // entries, unless the caller's record is no longer marked (another
        // drop of the caller posted it) or another run holds it: that run
        // notifies the caller, once.
        if (!Done(kCallNotice) && !ClaimPendingNotice(name)) {
            Mark(kCallNotice);
            return MarkCompleteWhenDone();
        }
        NotifyUser(name);
        return;
    }
    // Each look for the caller's record is one step with its count or add,
    // so that nodes the caller dropped on at the same moment notify once. A
    // record whose notice a run that ended without posting it left pending
    // is claimed, and this run posts the notice instead.
    const auto counted = [](DropLook look) {
        Mark(static_cast<uint16_t>(kCallDropData | (look == DropLook::Notified ? 0 : kCallFirstDrop)));
    };
    const DropFound again = CountDropAgain(name, counted);
    if (again.look == DropLook::Notified) return CountRepeatedDrop(name, again.stored, std::nullopt);

    console::WriteLine(kStepMark + "Adding User To Notification/User Data Files...");
    TakeHandle(name);
    // A notice follows only for a user of the board: the record is marked
    // pending until it is saved. When the index cannot be read the caller may
    // be a user: the mark stays for a later run to post the notice.
    const std::optional<bool> lookedUp = LookUpUserInIndex(name);
    const bool inUserIndex = lookedUp.value_or(false);
    if (again.look == DropLook::None) {
        const DropFound added = AddDropRecord(name, lookedUp.value_or(true), counted);
        if (added.look == DropLook::Notified) return CountRepeatedDrop(name, added.stored, inUserIndex);
    }
    if (!inUserIndex) return NotAUser(name, lookedUp);
    CountUserDrop(name, true);
    NotifyUser(name);
}

}  // namespace

void CountDroppedCall() {
    const CallBegun begun = BeginCall(ThisCall(), held);
    const std::string trimmed = Trim(callRecord.callerName);
    if (begun == CallBegun::Counted) {
        console::WriteLineWithName("?  This call of ", trimmed, " was counted already, no action");
        FinishNormalRun();
    }
    if (begun == CallBegun::Unfinished) {
        console::WriteLineWithName("?  This call of ", trimmed, " was counted in part, finishing it");
        LogActivity("Finishing the call of " + trimmed + " counted in part");
    } else if (runSwitches.noScreenUpdate) {
        Mark(kCallNoScreens);
    }
    DoCallSteps();
    FinishNormalRun();
}

void FinishNormalRun() {
    // The call this run worked on is left to a later run, which may find
    // what failed here mended.
    HeldCall own;
    std::swap(own, held);
    const CallRecord ownCall = callRecord;
    const std::string ownNode = hostConfig.nodeNumber;
    // A run that waited out a lock already does not wait for another: the
    // next caller waits for the node.
    for (uint64_t from = 0; !lockWaitRanOut && TakeUnfinishedCall(from, held); from = held.index + 1) {
        const NodeCall& kept = held.call;
        callRecord = CallRecord{};
        callRecord.callerName = kept.callerName;
        callRecord.handle = kept.handle;
        callRecord.dropDate = kept.dropDate;
        callRecord.dropTime = kept.dropTime;
        callRecord.dropped = true;
        hostConfig.nodeNumber = kept.node;
        const std::string trimmed = Trim(kept.callerName);
        const std::string node = kept.node.empty() ? std::string("1") : kept.node;
        console::WriteLineWithName("?  Finishing the call of ", trimmed, " left unfinished on node " + node);
        LogActivity("Finishing the call of " + trimmed + " left unfinished on node " + node);
        DoCallSteps();
        ReleaseCall(held);
    }
    SetFailureNote({});
    ReleaseCall(own);
    callRecord = ownCall;
    hostConfig.nodeNumber = ownNode;
    ExitRun();
}
