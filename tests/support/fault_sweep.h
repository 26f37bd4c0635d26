// Sweeps of failures on purpose over a run of the program: the run is made
// once to count its file operations by kind, then once for every k-th
// operation of every kind, with that operation failing or with the process
// ended there as by a power cut, each time on a board laid out afresh. After
// each run the sweep checks what must hold whatever happened (a run that did
// not end on a file failure left no file open, the counting run included),
// then runs the program again without faults and checks that the work is
// done.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board_fixture.h"

// What a base holds, as its kind's checker reads it.
struct BaseState {
    enum State {
        kConsistent,   // everything agrees (a base not made yet included)
        kUnfinished,   // the appends of one save cut off, which the next save settles
        kInconsistent,
    };
    State state = kConsistent;
    std::string faults;  // what disagrees, for a report
    // The messages the base holds, each as its addressee, "|" and its text
    // (and, where the kind keeps messages in files, the file's name and bytes).
    std::vector<std::string> messages;
};

// What one kind of message base must show.
struct BaseChecks {
    const char* kind;
    std::function<BaseState(const Board&)> check;
    // Whether a broken consistency fails the sweep; while the kind's own
    // recovery after a cut is not in place, such findings are only counted.
    bool consistencyRequired = true;
};

struct SweepScenario {
    const char* what;
    // Lays out the board before a run; made once, then copied for each run.
    std::function<void(Board&)> layOut;
    // The base the run posts into; a scenario without one leaves it empty.
    BaseChecks base;
    // Console text that claims a message was stored.
    std::string savedLine;
    // The caller whose drop the run records and notifies.
    std::string caller;
    // Prepares a later run in which another caller, `nextCaller`, drops and
    // is notified: the next save after a fault must find the base usable.
    std::function<void(Board&)> nextCall;
    std::string nextCaller;
    // Text that every whole notice holds (from the template's last line).
    std::string wholeText;
};

struct SweepFigures {
    std::map<std::string, int> operations;  // by kind, from the counting run
    int faultedRuns = 0;
    int cutRuns = 0;
    std::vector<std::string> problems;  // each one a broken rule, with its plan
    // Inconsistent bases while their consistency is not required.
    std::vector<std::string> baseFindings;
    // A first run that saved the notice but ended before the caller's record
    // lost its pending mark: the run after it posts the notice again.
    int noticesTwice = 0;
    // What breaks no rule but belongs in a report (a base left unfinished by
    // a run that saved nothing, a work file a cut left behind), one line each.
    std::vector<std::string> notes;
    // Broken rules of a mode whose mend is pending, counted, not failed on.
    std::vector<std::string> unmended;
};

// Every `step`-th k of every kind (1 for all of them), failing and cut.
SweepFigures SweepScenarioRuns(const SweepScenario& scenario, int step = 1);

// A sysop-side mode swept the same way: its run with `arguments`, the
// mode's checks after it, then the same run again without faults and the
// mode's checks that the work is done.
struct Findings {
    std::vector<std::string> problems;  // broken rules
    std::vector<std::string> notes;     // what breaks no rule of the sweep but belongs in a report
    // Broken rules whose mend lies outside the sweep, counted until it lands.
    std::vector<std::string> unmended;
};
using ModeCheck =
    std::function<void(const Board& laidOut, const Board& board, const RunResult& run, Findings& findings)>;
struct ModeScenario {
    const char* what;
    std::function<void(Board&)> layOut;
    std::vector<std::string> arguments;
    ModeCheck afterFault;  // what must hold whatever the fault did
    ModeCheck afterAgain;  // the work done, after the run again
};

SweepFigures SweepModeRuns(const ModeScenario& scenario, int step = 1);

// The messages to `name` (that hold `text`), of messages as BaseState keeps them.
int MessagesTo(const std::vector<std::string>& messages, const std::string& name, const std::string& text = "");

// Every element of `before` is in `after`, as often.
bool StillThere(std::vector<std::string> before, std::vector<std::string> after);

// The figures as lines for a report.
std::string DescribeSweep(const char* what, const SweepFigures& figures);
