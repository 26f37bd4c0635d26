// Every file operation of a normal run failed in turn, and the process ended
// at each of them as by a power cut: what was stored stays, nothing is
// reported done that is not, and the next run finishes the work.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "msgbase/hudson_area.h"
#include "support/board_logs.h"
#include "support/fault_sweep.h"
#include "support/file_fields.h"
#include "support/hudson_check.h"
#include "support/jam_base_reader.h"
#include "support/jam_check.h"

namespace {

const std::vector<std::string> kTemplate = {"%SYour connection dropped", "Hello @F,", "you dropped carrier at @T."};
const char* const kSaved = "\xFE  Message #";
// The end of the template, which every whole notice holds.
const char* const kWholeText = "you dropped carrier at";

// The Hudson base in the board's directory `dir`, as its kind's checker reads
// it; the messages are those not deleted that MSGINFO.BBS counts.
BaseState HudsonState(const Board& board, const std::string& dir) {
    const HudsonCheck check = CheckHudsonBase(board.Path(dir));
    BaseState state;
    state.state = check.state == HudsonCheck::kUnfinished     ? BaseState::kUnfinished
                  : check.state == HudsonCheck::kInconsistent ? BaseState::kInconsistent
                                                              : BaseState::kConsistent;
    state.faults = check.Report();
    for (const CheckedHudsonMessage& message : check.messages) {
        const hudson::HeaderRecord header =
            hudson::DecodeHeader(reinterpret_cast<const unsigned char*>(message.header.data()));
        if (!(header.msgAttr & hudson::kAttrDeleted)) state.messages.push_back(header.to + "|" + message.text);
    }
    return state;
}

// The states a JAM save cut off leaves for the next save to settle: bytes
// behind the last indexed header (a header not yet indexed), and a last
// index record that carries the modification counter (at the header info's
// offset 8) where the recipient's CRC belongs, the active count (offset 12)
// raised or not yet.
bool OnlyAnUnfinishedSave(const Board& board, const std::string& base, const std::vector<std::string>& problems) {
    const std::string info = board.Read(base + ".JHR").substr(0, 1024);
    if (info.size() < 1024) return false;  // a header info short or missing is more than a save cut off
    const std::string index = board.Read(base + ".JDX");
    const size_t records = index.size() / 8;
    const uint32_t modCounter = LongAt(info, 8), active = LongAt(info, 12);
    const std::string lastRecord = "index record " + std::to_string(records - 1) + ": CRC is not the recipient's";
    const uint32_t lastCrc = records ? LongAt(index, (records - 1) * 8) : 0;
    for (const std::string& problem : problems) {
        if (problem.find("past the last indexed header") != std::string::npos) continue;
        if (records && problem == lastRecord && (lastCrc == modCounter || lastCrc + 1 == modCounter)) continue;
        if (problem == "active count " + std::to_string(active) + ", but " + std::to_string(active + 1) + " messages")
            continue;
        return false;
    }
    return !problems.empty();
}

BaseState JamState(const Board& board, const std::string& base) {
    const std::vector<std::string> problems = CheckJamBase(board.Path(base));
    BaseState state;
    state.state = problems.empty()                   ? BaseState::kConsistent
                  : OnlyAnUnfinishedSave(board, base, problems) ? BaseState::kUnfinished
                                                      : BaseState::kInconsistent;
    for (const std::string& problem : problems) state.faults += "\n  " + problem;
    for (const JamMessage& message : ReadJamBase(board.Path(base)).messages) {
        const std::string* to = message.Find(3);
        state.messages.push_back((to ? *to : std::string()) + "|" + message.text);
    }
    return state;
}

// The netmail directory: every *.msg whole and named by its number; each
// message with its file's name and bytes, so that none may change.
BaseState NetmailState(const Board& board, const std::string& dir) {
    BaseState state;
    if (!board.Exists(dir)) return state;
    const NetmailCheck check = CheckNetmailDirectory(board.Path(dir));
    if (!check.problems.empty()) state.state = BaseState::kInconsistent;
    for (const std::string& problem : check.problems) state.faults += "\n  " + problem;
    for (const std::string& name : check.messages) {
        const std::string bytes = board.Read(dir + "/" + name);
        if (bytes.size() < 191) continue;
        auto field = [&](size_t at, size_t size) {
            const std::string text = bytes.substr(at, size);
            return text.substr(0, text.find('\0'));
        };
        state.messages.push_back(field(36, 36) + "|" + bytes.substr(190, bytes.find('\0', 190) - 190) + "\n" + name +
                                 "\n" + bytes);
    }
    return state;
}

const BaseChecks kHudson{"Hudson", [](const Board& board) { return HudsonState(board, "HUDSON"); }};
const BaseChecks kJam{"JAM", [](const Board& board) { return JamState(board, "JAM/NOTICES"); }};
const BaseChecks kNetmail{"netmail", [](const Board& board) { return NetmailState(board, "MAIL"); }};

// Mary Smith's drop is on record and notified; John Doe's call is the log's
// last, with a drop; `notifiedBefore` records and notifies his drop first.
void LayOutSecondDrop(Board& board, const std::vector<std::string>& baseConfig, bool notifiedBefore,
                      bool maryBefore = true) {
    std::vector<std::string> config{"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board"};
    config.insert(config.end(), baseConfig.begin(), baseConfig.end());
    LayOutNormalBoard(board, {{"Mary Smith", "", 2}, {"John Doe", "JD", 2}, {"Bob Brown", "", 2}},
                      {{"Mary Smith", ""}, {"John Doe", "Johnny"}, {"Bob Brown", ""}}, config);
    board.Write("zemot/ZMTMSG.2", JoinCrLf(kTemplate));
    for (const char* name : {"Mary Smith", "John Doe"}) {
        if (std::string(name) == "John Doe" && !notifiedBefore) break;
        if (std::string(name) == "Mary Smith" && !maryBefore) continue;
        WriteNodeLog(board, 1, NormalCall(name, {"Lost carrier"}));
        const RunResult run = board.Run({});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_NE(run.output.find(Shown(kSaved)), std::string::npos) << run.output;
    }
    // John's new call, after those in the log.
    AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
}

void LayOutHudson(Board& board) {
    LayOutSecondDrop(board, {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"}, false);
}

void LayOutJam(Board& board) {
    board.Write("JAM/.keep", "");
    WriteEmptyJamBase(board.root + "/JAM/NOTICES", 1);
    LayOutSecondDrop(board, {"USERBASETYPE=J", "USERBOARD=003", "USERMSGBASE=C:\\JAM\\NOTICES"}, false);
}

// No drop file, no activity log and no message base yet: the run makes them.
void LayOutNewBoard(Board& board) {
    LayOutSecondDrop(board, {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"}, false, false);
}

void LayOutDropAgain(Board& board) {
    LayOutSecondDrop(board, {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"}, true);
}

void BobDrops(Board& board) { WriteNodeLog(board, 1, NormalCall("Bob Brown", {"Lost carrier"})); }

// Every k in the suite's own runs; ZEMOT_SWEEP_STEP=n takes every n-th.
int Step() {
    const char* step = std::getenv("ZEMOT_SWEEP_STEP");
    return step && std::atoi(step) > 0 ? std::atoi(step) : 1;
}

// The sweep's figures for the log, and each broken rule as a failure.
void Report(const char* what, const SweepFigures& figures) {
    std::printf("%s", DescribeSweep(what, figures).c_str());
    EXPECT_GT(figures.faultedRuns + figures.cutRuns, 0);
    for (const std::string& problem : figures.problems) ADD_FAILURE() << problem;
}

void Sweep(const SweepScenario& scenario) { Report(scenario.what, SweepScenarioRuns(scenario, Step())); }
void SweepMode(const ModeScenario& scenario) { Report(scenario.what, SweepModeRuns(scenario, Step())); }

}  // namespace

TEST(FaultSweep, NoticeIntoAHudsonBoard) {
    Sweep({"notice into a Hudson board", LayOutHudson, kHudson, kSaved, "John Doe", BobDrops, "Bob Brown", kWholeText});
}

TEST(FaultSweep, NoticeIntoAJamBase) {
    Sweep({"notice into a JAM base", LayOutJam, kJam, kSaved, "John Doe", BobDrops, "Bob Brown", kWholeText});
}

TEST(FaultSweep, FirstDropOnANewBoard) {
    Sweep({"first drop on a new board", LayOutNewBoard, kHudson, kSaved, "John Doe", BobDrops, "Bob Brown", kWholeText});
}

TEST(FaultSweep, DropCountedAgainInTheDropFiles) {
    Sweep({"a drop counted again", LayOutDropAgain, kHudson, kSaved, "John Doe", BobDrops, "Bob Brown", kWholeText});
}

// With NET, NODE and MAILPATH the notice goes out as netmail into C:\MAIL,
// where Mary Smith's notice lies already.
void LayOutNetmail(Board& board) {
    board.Write("MAIL/.keep", "");
    LayOutSecondDrop(board,
                     {"USERBASETYPE=F", "USERMSGBASE=C:\\MAIL", "NET", "NODE=1:100/2.3", "MAILPATH=C:\\MAIL"}, false);
    board.Write("MAIL/.keep", "");
}

TEST(FaultSweep, NoticeAsNetmail) {
    Sweep({"notice as netmail", LayOutNetmail, kNetmail, kSaved, "John Doe", BobDrops, "Bob Brown", kWholeText});
}

// The sysop's modes. Each check sees the board as laid out and as the run
// left it.

const char* const kSysop = "Sysop Person";

int NewMessagesTo(const BaseState& before, const BaseState& after, const std::string& to, const std::string& text) {
    return MessagesTo(after.messages, to, text) - MessagesTo(before.messages, to, text);
}

bool SavedSomething(const RunResult& run) { return run.output.find(Shown(kSaved)) != std::string::npos; }

// The base usable after a run (unfinished only where no save followed the
// cut) and holding every message it held before.
void CheckBaseAfter(const BaseChecks& base, const Board& laidOut, const Board& board, bool unfinishedAllowed,
                    Findings& findings) {
    const BaseState state = base.check(board);
    if (state.state == BaseState::kInconsistent ||
        (state.state == BaseState::kUnfinished && !unfinishedAllowed))
        findings.problems.push_back(std::string("the ") + base.kind + " base is " +
                                    (state.state == BaseState::kUnfinished ? "unfinished: " : "inconsistent: ") +
                                    state.faults);
    if (!StillThere(base.check(laidOut).messages, state.messages)) findings.problems.push_back("a message that was there is gone");
}

// /Z with ZAPMSG: a zap reported and done before, then John Doe and Bob Brown
// in ZEMOT.DAT.
void LayOutZap(Board& board, const std::vector<std::string>& destination) {
    std::vector<std::string> config{"ZAPMSG", "SYSOPNAME=Sysop Person"};
    config.insert(config.end(), destination.begin(), destination.end());
    LayOutNormalBoard(board, {}, {}, config);
    board.Write("MAIL/.keep", "");
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"Mary Smith", "", 1}}));
    const RunResult earlier = board.Run({"/Z"});
    ASSERT_TRUE(SavedSomething(earlier)) << earlier.output;
    board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"John Doe", "", 3}, {"Bob Brown", "", 1}}));
}

// The report of John Doe's and Bob Brown's drops, whole.
bool ReportListsDrops(const BaseState& state) {
    for (const std::string& message : state.messages)
        if (message.rfind(std::string(kSysop) + "|", 0) == 0 && message.find("John Doe") != std::string::npos &&
            message.find("Bob Brown") != std::string::npos)
            return true;
    return false;
}

// The drops are reported and erased, or still in ZEMOT.DAT; never erased unreported.
ModeScenario ZapScenario(const char* what, const BaseChecks& base, const std::vector<std::string>& destination) {
    auto reports = [&base](const Board& laidOut, const Board& board) {
        return NewMessagesTo(base.check(laidOut), base.check(board), kSysop, "Times Dropped");
    };
    auto dropsKept = [](const Board& laidOut, const Board& board) {
        return board.Read("zemot/ZEMOT.DAT") == laidOut.Read("zemot/ZEMOT.DAT");
    };
    ModeScenario scenario{what, [destination](Board& board) { LayOutZap(board, destination); }, {"/Z"}, {}, {}};
    scenario.afterFault = [=](const Board& laidOut, const Board& board, const RunResult& run, Findings& findings) {
        CheckBaseAfter(base, laidOut, board, true, findings);
        const int reported = reports(laidOut, board);
        if (reported > 1) findings.problems.push_back(std::to_string(reported) + " reports");
        if (SavedSomething(run) && reported != 1)
            findings.problems.push_back("a report shown saved is not there");
        else if (SavedSomething(run) && !ReportListsDrops(base.check(board)))
            findings.problems.push_back("a report shown saved lacks the drops");
        if (!dropsKept(laidOut, board) && reported == 0) {
            if (board.Exists("zemot/ZEMOT.DAT")) findings.problems.push_back("ZEMOT.DAT changed, unreported");
            else findings.problems.push_back("the drops erased unreported, after the report's posting failed");
        }
        // A report that was sent and not saved ends the zap as a failure.
        if (run.output.find(Shown("\xFE  Sending ")) != std::string::npos && !SavedSomething(run) && run.exitCode == 0)
            findings.problems.push_back("the report not saved, yet the zap ended with 0");
    };
    scenario.afterAgain = [=](const Board& laidOut, const Board& board, const RunResult& again, Findings& findings) {
        if (again.exitCode != 0) findings.problems.push_back("exit code " + std::to_string(again.exitCode));
        CheckBaseAfter(base, laidOut, board, !SavedSomething(again), findings);
        if (board.Exists("zemot/ZEMOT.DAT") && !board.Read("zemot/ZEMOT.DAT").empty())
            findings.problems.push_back("drops left in ZEMOT.DAT");
        const int reported = reports(laidOut, board);
        // Drops erased unreported by the faulted run are counted there.
        if (reported == 0 && (dropsKept(laidOut, board) || again.output.find("No drops") == std::string::npos))
            findings.problems.push_back("the drops were never reported");
        if (reported > 1) findings.notes.push_back("the drops reported " + std::to_string(reported) + " times");
    };
    return scenario;
}

TEST(FaultSweep, ZapReportIntoAHudsonBoard) {
    SweepMode(ZapScenario("/Z report into a Hudson board", kHudson,
                          {"SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\HUDSON"}));
}

TEST(FaultSweep, ZapReportAsNetmail) {
    SweepMode(ZapScenario("/Z report as netmail", kNetmail, {"NET", "NODE=1:100/2.3", "MAILPATH=C:\\MAIL"}));
}

// /SCAN: Over User (USERS.BBS record 2) is over MAXDROPS 3; his notice goes
// to board 1 and the report to board 2 of the Hudson base in C:\MSGBASE
// (beside the user index that the security change reads), where an earlier
// scan left Early User's notice and report.
const BaseChecks kScanBase{"Hudson", [](const Board& board) { return HudsonState(board, "msgbase"); }};
const std::vector<BoardUser> kScanUsers{{"Early User", "", 0}, {"Under User", "", 0}, {"Over User", "", 0}};
constexpr size_t kOverUser = 2;
constexpr size_t kSecurityOffset = 450;  // in a USERS.BBS record
constexpr uint16_t kDropSecurity = 10;

void LayOutScan(Board& board) {
    LayOutNormalBoard(board, kScanUsers, {},
                      {"SYSOPNAME=Sysop Person", "USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\MSGBASE",
                       "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\MSGBASE", "MAXDROPS=3", "DROPSEC=10"});
    board.Write("zemot/SECDOWN.0", "Dear @F,\r\nyour access is now @! after @C drops.\r\n");
    board.Write("zemot/DROP.RPT", "To @N: @U dropped @C times; security now @!.\r\n");
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Early User", 5));
    const RunResult earlier = board.Run({"/SCAN"});
    ASSERT_TRUE(SavedSomething(earlier)) << earlier.output;
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Early User", 0) + UsrRecord("Under User", 2) +
                                       UsrRecord("Over User", 4));
}

std::string FirstDifference(const std::string& before, const std::string& after) {
    if (before.size() != after.size()) return ": " + std::to_string(after.size()) + " bytes";
    for (size_t at = 0; at < before.size(); ++at)
        if (before[at] != after[at])
            return ": first at " + std::to_string(at) + ", " + std::to_string(static_cast<unsigned char>(before[at])) +
                   " to " + std::to_string(static_cast<unsigned char>(after[at]));
    return std::string();
}

// USERS.BBS as laid out, or changed in Over User's security word only, to DROPSEC.
bool OnlyTheSecurityChanged(const std::string& before, const std::string& after, bool changed) {
    const size_t word = kOverUser * kUsersRecordSize + kSecurityOffset;
    if (before.size() != after.size()) return false;
    std::string expected = before;
    if (changed) {
        expected[word] = static_cast<char>(kDropSecurity & 0xFF);
        expected[word + 1] = static_cast<char>(kDropSecurity >> 8);
    }
    return after == expected;
}

// The user records of ZEMOT.USR but Over User's unchanged; his count 4 or 0.
void CheckUserDrops(const Board& laidOut, const Board& board, Findings& findings, bool reset) {
    const std::string before = laidOut.Read("zemot/ZEMOT.USR"), after = board.Read("zemot/ZEMOT.USR");
    const size_t over = (kOverUser + 1) * kUserDropRecordSize;  // Over User's record, the third
    if (after.size() != before.size()) {
        findings.problems.push_back("ZEMOT.USR of " + std::to_string(after.size()) + " bytes");
        return;
    }
    if (after.compare(0, over, before, 0, over) != 0) findings.problems.push_back("another ZEMOT.USR record changed");
    const UserDropRecord record = DecodeUserDropRecord(reinterpret_cast<const unsigned char*>(after.data() + over));
    if (record.name != "Over User" || record.deleted || (record.drops != 4 && record.drops != 0))
        findings.problems.push_back("Over User's record holds " + record.name + " with " + std::to_string(record.drops));
    if (reset && record.drops != 0) findings.problems.push_back("Over User's drops not reset");
}

ModeScenario ScanScenario() {
    ModeScenario scenario{"/SCAN of a caller over MAXDROPS", LayOutScan, {"/SCAN"}, {}, {}};
    auto counts = [](const Board& laidOut, const Board& board, int& notices, int& reports) {
        const BaseState before = kScanBase.check(laidOut), after = kScanBase.check(board);
        notices = NewMessagesTo(before, after, "Over User", "your access is now");
        reports = NewMessagesTo(before, after, kSysop, "Over User dropped");
    };
    // Messages saved, whole or not.
    auto saved = [](const Board& laidOut, const Board& board, const std::string& to) {
        return NewMessagesTo(kScanBase.check(laidOut), kScanBase.check(board), to, "");
    };
    scenario.afterFault = [=](const Board& laidOut, const Board& board, const RunResult& run, Findings& findings) {
        const std::string usersBefore = laidOut.Read("msgbase/USERS.BBS"), usersAfter = board.Read("msgbase/USERS.BBS");
        if (!OnlyTheSecurityChanged(usersBefore, usersAfter, false) &&
            !OnlyTheSecurityChanged(usersBefore, usersAfter, true))
            findings.problems.push_back("USERS.BBS changed beyond Over User's security word");
        CheckUserDrops(laidOut, board, findings, false);
        CheckBaseAfter(kScanBase, laidOut, board, true, findings);
        int notices = 0, reports = 0;
        counts(laidOut, board, notices, reports);
        if (notices > 1 || reports > 1) findings.problems.push_back("more than one notice or report");
        const std::string usr = board.Read("zemot/ZEMOT.USR");
        const bool reset = usr.size() >= 4 * kUserDropRecordSize && WordAt(usr, 3 * kUserDropRecordSize + kUserDropDropsOffset) == 0;
        // The scan goes on after a failed posting, and the count stays for
        // the next scan: a reset takes the caller out of it, so it must come
        // after the notice and the report. A security change that failed
        // does not hold the reset back, but its failure is shown.
        if (reset && (notices == 0 || reports == 0)) {
            const char* what = notices == 0 ? "notice" : "report";
            if (saved(laidOut, board, notices == 0 ? "Over User" : kSysop) == 1)
                findings.problems.push_back(std::string("drops reset after a ") + what + " saved without its text");
            else
                findings.problems.push_back(std::string("drops reset, yet no ") + what);
        }
        const bool changeFailed = run.output.find("Error opening User Index - No Modification") != std::string::npos ||
                                  run.output.find("Unable to Modify Security") != std::string::npos;
        if (reset && OnlyTheSecurityChanged(usersBefore, usersAfter, false) && !changeFailed)
            findings.problems.push_back("drops reset, yet the security not lowered and no failure shown");
    };
    scenario.afterAgain = [=](const Board& laidOut, const Board& board, const RunResult& again, Findings& findings) {
        if (again.exitCode != 0) findings.problems.push_back("exit code " + std::to_string(again.exitCode));
        const std::string users = board.Read("msgbase/USERS.BBS");
        // A reset after a failed security change is counted after the faulted run.
        const bool resetUnchanged = OnlyTheSecurityChanged(laidOut.Read("msgbase/USERS.BBS"), users, false) &&
                                    again.output.find("No Excessive Drops") != std::string::npos;
        if (!resetUnchanged && !OnlyTheSecurityChanged(laidOut.Read("msgbase/USERS.BBS"), users, true))
            findings.problems.push_back("USERS.BBS is not the laid-out file with Over User's security lowered" +
                                        FirstDifference(laidOut.Read("msgbase/USERS.BBS"), board.Read("msgbase/USERS.BBS")));
        CheckUserDrops(laidOut, board, findings, true);
        CheckBaseAfter(kScanBase, laidOut, board, !SavedSomething(again), findings);
        int notices = 0, reports = 0;
        counts(laidOut, board, notices, reports);
        // A notice or report missing is counted after the faulted run.
        if (notices > 2 || reports > 2) findings.problems.push_back("more than two notices or reports");
        if (notices == 2 || reports == 2) findings.notes.push_back("a second notice or report, from the scan again");
    };
    return scenario;
}

TEST(FaultSweep, ScanOfACallerOverTheLimit) { SweepMode(ScanScenario()); }

// /PURGE: of Kept One (3 drops), Zero (none), Gone (12, marked deleted) and
// Kept Two (1), ZEMOT.USR keeps the two Kept.
void LayOutPurge(Board& board) {
    LayOutNormalBoard(board, {}, {}, {"SYSOPNAME=Sysop Person"});
    board.Write("zemot/ZEMOT.USR", UsrHeader() + UsrRecord("Kept One", 3) + UsrRecord("Zero", 0) +
                                       UsrRecord("Gone", 12, true) + UsrRecord("Kept Two", 1));
}

ModeScenario PurgeScenario() {
    const std::string purged = UsrHeader() + UsrRecord("Kept One", 3) + UsrRecord("Kept Two", 1);
    ModeScenario scenario{"/PURGE", LayOutPurge, {"/PURGE"}, {}, {}};
    scenario.afterFault = [=](const Board& laidOut, const Board& board, const RunResult&, Findings& findings) {
        const std::string now = board.Read("zemot/ZEMOT.USR");
        if (now != laidOut.Read("zemot/ZEMOT.USR") && now != purged)
            findings.problems.push_back("ZEMOT.USR is neither the old file nor the purged one (" +
                                        std::to_string(now.size()) + " bytes)");
        if (board.Exists("zemot/ZMTUSR.$$$")) findings.notes.push_back("ZMTUSR.$$$ left behind");
    };
    scenario.afterAgain = [=](const Board&, const Board& board, const RunResult& again, Findings& findings) {
        if (board.Read("zemot/ZEMOT.USR") != purged) {
            // A leftover ZMTUSR.$$$ stops the purge until the sysop deals with it.
            if (board.Exists("zemot/ZMTUSR.$$$")) findings.notes.push_back("the purge again stopped at ZMTUSR.$$$");
            else findings.problems.push_back("ZEMOT.USR not purged, exit code " + std::to_string(again.exitCode));
        }
    };
    return scenario;
}

TEST(FaultSweep, PurgeKeepsEveryCallerWithDrops) { SweepMode(PurgeScenario()); }

TEST(FaultSweep, TheReleaseProgramTakesNoFaultPlan) {
    Board board;
    LayOutHudson(board);
    board.environment["ZEMOT_FAULTS"] = "open@1+0=5";  // every open would fail
    const RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(Shown(kSaved)), std::string::npos) << run.output;
    // The same plan in the program built for the sweeps fails the first open.
    board.binary = ZEMOT_FAULTS_BINARY;
    WriteNodeLog(board, 1, NormalCall("Bob Brown", {"Lost carrier"}));
    EXPECT_NE(board.Run({}).exitCode, 0);
}
