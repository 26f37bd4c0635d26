#include "support/fault_sweep.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "platform/fault_plan.h"
#include "support/board_logs.h"
#include "support/status_test.h"

namespace fs = std::filesystem;

namespace {

// The error a failing operation of the kind gives back.
int ErrorOf(const std::string& kind) {
    if (kind == "open" || kind == "rename" || kind == "erase" || kind == "uniquename" || kind == "mkdir") return 5;
    if (kind == "lock") return 33;
    if (kind == "read" || kind == "seek" || kind == "search" || kind == "size") return 100;
    if (kind == "probe") return 2;  // a failed probe finds nothing; no number is given back
    return 101;  // write, truncate, flush, close: the disk is full
}

void CopyBoard(const Board& from, Board& to) {
    fs::copy(from.root, to.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    to.environment = from.environment;
    for (auto& [key, value] : to.environment) {
        // Host paths of the board move with it.
        if (value.rfind(from.root, 0) == 0) value = to.root + value.substr(from.root.size());
    }
}

std::vector<std::string> Records(const std::string& bytes, size_t size) {
    std::vector<std::string> records;
    for (size_t at = 0; at + size <= bytes.size(); at += size) records.push_back(bytes.substr(at, size));
    return records;
}

// The name in a record: its length byte and characters at `offset`.
std::string NameIn(const std::string& record, size_t offset, size_t capacity) {
    const size_t length = std::min<size_t>(static_cast<unsigned char>(record[offset]), capacity);
    return record.substr(offset + 1, length);
}

bool Contains(const std::vector<std::string>& all, const std::string& name) {
    return std::find(all.begin(), all.end(), name) != all.end();
}

struct DropFiles {
    std::vector<std::string> users, drops;  // whole records
    std::vector<std::string> userNames, dropNames;
    // Callers whose record is still marked for a notice to be posted.
    std::vector<std::string> pendingNames;
    bool whole = true;
};

DropFiles ReadDropFiles(const Board& board) {
    DropFiles files;
    const std::string users = board.Read("zemot/ZEMOT.USR");
    const std::string drops = board.Read("zemot/ZEMOT.DAT");
    files.whole = users.size() % kUserDropRecordSize == 0 && drops.size() % kDropRecordSize == 0;
    files.users = Records(users, kUserDropRecordSize);
    files.drops = Records(drops, kDropRecordSize);
    for (size_t i = 1; i < files.users.size(); ++i) files.userNames.push_back(NameIn(files.users[i], 0, 35));
    for (const std::string& record : files.drops) {
        files.dropNames.push_back(NameIn(record, 0, 35));
        // The count word at offset 72; its high bit marks a pending notice.
        if (static_cast<unsigned char>(record[73]) & 0x80) files.pendingNames.push_back(files.dropNames.back());
    }
    return files;
}

RunResult RunWithPlan(Board& board, const std::string& plan, const std::vector<std::string>& arguments = {}) {
    board.binary = ZEMOT_FAULTS_BINARY;
    board.environment["ZEMOT_FAULTS"] = plan;
    board.environment["ZEMOT_FAULT_COUNTS"] = board.root + "/.counts";
    board.timeoutSeconds = 60;
    RunResult result = board.Run(arguments);
    board.binary = ZEMOT_BINARY;
    board.environment.erase("ZEMOT_FAULTS");
    board.environment.erase("ZEMOT_FAULT_COUNTS");
    return result;
}

// What the program for the sweeps wrote at the end of its run: the operations
// by kind, and the files it left open. Nothing after a cut.
struct RunCounts {
    std::map<std::string, int> operations;
    std::vector<std::string> leftOpen;
};

RunCounts ReadCounts(const Board& board) {
    RunCounts counts;
    std::ifstream in(board.root + "/.counts");
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "left-open") counts.leftOpen.push_back(value);
        else if (key != "given" && key != "exit") counts.operations[key] = std::stoi(value);
    }
    return counts;
}

// Every file a run opened is closed by its end. A run ended by a file
// failure ("!  I/O error ...", then the exit with its error) ends at once,
// with the files of the steps in hand open for the host to close, as a cut
// leaves them; any other end, with 0 or with a handled failure's status,
// leaves nothing open.
void CheckNothingLeftOpen(const Board& board, const RunResult& run, std::vector<std::string>& problems) {
    if (run.exitCode != 0 && run.output.find("!  I/O error ") != std::string::npos) return;
    for (const std::string& name : ReadCounts(board).leftOpen) problems.push_back("left open at the end: " + name);
}

bool HasSanitizerReport(const RunResult& run) {
    return run.output.find("Sanitizer") != std::string::npos || run.output.find("runtime error") != std::string::npos;
}

// A run ended by the fault's error, a handled failure's code, a cut, or success.
bool ExpectedExit(const RunResult& run, int faultError) {
    return run.exitCode == 250 || run.exitCode == 0 || run.exitCode == faultError ||
           (run.exitCode >= 2 && run.exitCode <= 103);
}

// The run's lines after the banner.
std::string RunLines(const RunResult& run) {
    const size_t start = run.output.find("Multi-Node");
    return run.output.substr(start == std::string::npos ? 0 : start);
}

// One run with the plan and the run after it; the broken rules, each with
// the plan in front.
void SweepOne(const SweepScenario& scenario, const Board& laidOut, const std::string& plan, int faultError,
              SweepFigures& figures) {
    Board board;
    CopyBoard(laidOut, board);
    const DropFiles before = ReadDropFiles(board);
    const std::vector<std::string> messagesBefore = scenario.base.check(board).messages;
    const RunResult run = RunWithPlan(board, plan);
    auto problem = [&](const std::string& text) { figures.problems.push_back(plan + ": " + text + "\n" + RunLines(run)); };
    auto checkBase = [&](const char* when, bool unfinishedAllowed) {
        const BaseState state = scenario.base.check(board);
        if (state.state == BaseState::kConsistent || (unfinishedAllowed && state.state == BaseState::kUnfinished))
            return state;
        const std::string text = std::string(when) + ", the base is " +
                                 (state.state == BaseState::kUnfinished ? "unfinished: " : "inconsistent: ") +
                                 state.faults;
        if (scenario.base.consistencyRequired) problem(text);
        else figures.baseFindings.push_back(plan + ": " + text);
        return state;
    };
    const bool cut = run.exitCode == 250;
    if (!ExpectedExit(run, faultError)) problem("exit code " + std::to_string(run.exitCode));
    if (HasSanitizerReport(run)) problem("sanitizer report");
    std::vector<std::string> leftOpen;
    CheckNothingLeftOpen(board, run, leftOpen);
    for (const std::string& text : leftOpen) problem(text);

    const DropFiles after = ReadDropFiles(board);
    // Right after the fault a save may be unfinished, for the next save to settle.
    const std::vector<std::string> messagesAfter = checkBase("right after the run", true).messages;
    if (!after.whole) problem("ZEMOT.USR or ZEMOT.DAT holds part of a record");
    // Records of other callers are never touched, nor the header.
    for (size_t i = 0; i < before.users.size(); ++i)
        if ((i == 0 || before.userNames[i - 1] != scenario.caller) &&
            (i >= after.users.size() || after.users[i] != before.users[i]))
            problem("ZEMOT.USR record " + std::to_string(i) + " changed or lost");
    for (size_t i = 0; i < before.drops.size(); ++i)
        if (before.dropNames[i] != scenario.caller && (i >= after.drops.size() || after.drops[i] != before.drops[i]))
            problem("ZEMOT.DAT record " + std::to_string(i) + " changed or lost");
    if (!StillThere(messagesBefore, messagesAfter)) problem("a message that was there is gone");
    const int newNotices = MessagesTo(messagesAfter, scenario.caller) - MessagesTo(messagesBefore, scenario.caller);
    if (!scenario.savedLine.empty() && run.output.find(Shown(scenario.savedLine)) != std::string::npos &&
        newNotices != 1)
        problem("\"" + scenario.savedLine + "\" shown, yet the message is not in the base");
    if (!scenario.wholeText.empty() && newNotices > 0 &&
        MessagesTo(messagesAfter, scenario.caller, scenario.wholeText) <
            MessagesTo(messagesBefore, scenario.caller, scenario.wholeText) + newNotices)
        problem("a notice saved without the end of its text");

    // The run after it, without faults, finishes the work.
    const RunResult again = board.Run({});
    if (again.exitCode != 0) problem("the run after it ended with " + std::to_string(again.exitCode) + "\n" + again.output);
    const DropFiles finished = ReadDropFiles(board);
    // A run that saved nothing leaves an unfinished save for the next one.
    const bool savedAgain = again.output.find(Shown(scenario.savedLine)) != std::string::npos;
    const BaseState finishedBase = checkBase("after the run after it", !savedAgain);
    if (finishedBase.state == BaseState::kUnfinished && !savedAgain)
        figures.notes.push_back(plan + ": the run after it saved nothing and left the base unfinished");
    const bool consistent = finishedBase.state == BaseState::kConsistent;
    const std::vector<std::string>& messagesFinished = finishedBase.messages;
    if (!finished.whole) problem("after the run after it, a drop file holds part of a record");
    if (!Contains(finished.dropNames, scenario.caller)) problem("the caller is not in ZEMOT.DAT after the run after it");
    if (!Contains(finished.userNames, scenario.caller)) problem("the caller is not in ZEMOT.USR after the run after it");
    if (!StillThere(messagesBefore, messagesFinished)) problem("after the run after it, a message that was there is gone");
    const int notices = MessagesTo(messagesFinished, scenario.caller);
    const int noticesBefore = MessagesTo(messagesBefore, scenario.caller);
    // A run that ended or failed after its notice was whole (the base's next
    // save keeps a whole message that a cut left uncounted) but before the
    // record's mark was cleared leaves the notice to be posted again: a
    // second notice, never none.
    if (notices == noticesBefore + 2 && Contains(after.pendingNames, scenario.caller)) ++figures.noticesTwice;
    else if (notices > std::max(1, noticesBefore)) problem(std::to_string(notices) + " notices to the caller");
    if (notices == 0) problem("no notice to the caller after the run after it");
    if (Contains(finished.pendingNames, scenario.caller))
        problem("the caller's record is still marked for a notice after the run after it");
    // The next save, for another caller, finds the base usable, settles it
    // and keeps every message in it.
    if (scenario.nextCall) {
        scenario.nextCall(board);
        const RunResult next = board.Run({});
        if (next.exitCode != 0) problem("the next caller's run ended with " + std::to_string(next.exitCode) + "\n" + next.output);
        const BaseState nextBase = checkBase("after the next caller's run", false);
        if (!StillThere(messagesFinished, nextBase.messages)) {
            // A message half stored in a base left inconsistent is the kind's
            // recovery to keep or take back.
            if (consistent || scenario.base.consistencyRequired) problem("the next caller's run lost a message");
            else figures.baseFindings.push_back(plan + ": the next caller's run lost a message of the inconsistent base");
        }
        if (nextBase.state == BaseState::kConsistent && MessagesTo(nextBase.messages, scenario.nextCaller) != 1)
            problem("the next caller has no notice\n" + next.output);
    }
    if (cut) ++figures.cutRuns;
    else ++figures.faultedRuns;
}

void SweepModeOne(const ModeScenario& scenario, const Board& laidOut, const std::string& plan, int faultError,
                  SweepFigures& figures) {
    Board board;
    CopyBoard(laidOut, board);
    const RunResult run = RunWithPlan(board, plan, scenario.arguments);
    auto take = [&](Findings& findings, const std::string& when, const RunResult& shown) {
        for (const std::string& text : findings.problems)
            figures.problems.push_back(plan + when + ": " + text + "\n" + RunLines(shown));
        for (const std::string& text : findings.notes) figures.notes.push_back(plan + when + ": " + text);
        for (const std::string& text : findings.unmended) figures.unmended.push_back(plan + when + ": " + text);
    };
    Findings first;
    if (!ExpectedExit(run, faultError)) first.problems.push_back("exit code " + std::to_string(run.exitCode));
    if (HasSanitizerReport(run)) first.problems.push_back("sanitizer report");
    CheckNothingLeftOpen(board, run, first.problems);
    if (!ReadDropFiles(board).whole) first.problems.push_back("ZEMOT.USR or ZEMOT.DAT holds part of a record");
    scenario.afterFault(laidOut, board, run, first);
    take(first, "", run);
    Findings second;
    const RunResult again = board.Run(scenario.arguments);
    if (HasSanitizerReport(again)) second.problems.push_back("sanitizer report");
    if (!ReadDropFiles(board).whole) second.problems.push_back("ZEMOT.USR or ZEMOT.DAT holds part of a record");
    scenario.afterAgain(laidOut, board, again, second);
    take(second, ", then the run again", again);
    if (run.exitCode == 250) ++figures.cutRuns;
    else ++figures.faultedRuns;
}

// Counts the operations of a run of the laid-out board, then makes one run
// for every `step`-th k of every kind, failing and cut.
void SweepAll(const Board& laidOut, const std::vector<std::string>& arguments, int step, SweepFigures& figures,
              const std::function<void(const std::string& plan, int error)>& one) {
    {
        Board board;
        CopyBoard(laidOut, board);
        const RunResult run = RunWithPlan(board, "count", arguments);
        figures.operations = ReadCounts(board).operations;
        std::vector<std::string> leftOpen;
        CheckNothingLeftOpen(board, run, leftOpen);
        for (const std::string& text : leftOpen) figures.problems.push_back("count: " + text + "\n" + RunLines(run));
    }
    for (int index = 0; index < platform::kFileOperationKinds; ++index) {
        const char* kind = platform::FileOperationName(static_cast<platform::FileOperationKind>(index));
        const int count = figures.operations[kind];
        for (int k = 1; k <= count; k += step) {
            const std::string at = std::string(kind) + "@" + std::to_string(k);
            one(at + "=" + std::to_string(ErrorOf(kind)), ErrorOf(kind));
            one(at + "=cut", 0);
        }
    }
}

}  // namespace

int MessagesTo(const std::vector<std::string>& messages, const std::string& name, const std::string& text) {
    int count = 0;
    for (const std::string& message : messages)
        if (message.rfind(name + "|", 0) == 0 && message.find(text) != std::string::npos) ++count;
    return count;
}

// Every element of `before` is in `after`, as often.
bool StillThere(std::vector<std::string> before, std::vector<std::string> after) {
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    return std::includes(after.begin(), after.end(), before.begin(), before.end());
}

SweepFigures SweepScenarioRuns(const SweepScenario& scenario, int step) {
    SweepFigures figures;
    Board laidOut;
    scenario.layOut(laidOut);
    SweepAll(laidOut, {}, step, figures, [&](const std::string& plan, int error) {
        SweepOne(scenario, laidOut, plan, error, figures);
    });
    return figures;
}

SweepFigures SweepModeRuns(const ModeScenario& scenario, int step) {
    SweepFigures figures;
    Board laidOut;
    scenario.layOut(laidOut);
    SweepAll(laidOut, scenario.arguments, step, figures, [&](const std::string& plan, int error) {
        SweepModeOne(scenario, laidOut, plan, error, figures);
    });
    return figures;
}

std::string DescribeSweep(const char* what, const SweepFigures& figures) {
    std::ostringstream out;
    out << what << ": operations";
    int total = 0;
    for (const auto& [kind, count] : figures.operations) {
        if (count == 0) continue;
        out << " " << kind << " " << count;
        total += count;
    }
    out << " (" << total << "); runs failed " << figures.faultedRuns << ", cut " << figures.cutRuns
        << "; problems " << figures.problems.size() << "; notices posted twice after a save left marked "
        << figures.noticesTwice << "; inconsistent bases " << figures.baseFindings.size() << "; notes "
        << figures.notes.size() << "; unmended " << figures.unmended.size() << "\n";
    for (const std::string& fault : figures.unmended) out << "  unmended: " << fault << "\n";
    for (const std::string& finding : figures.baseFindings) out << "  " << finding << "\n";
    for (const std::string& note : figures.notes) out << "  note: " << note << "\n";
    return out.str();
}
