// Sweeps of failures on purpose over a run of the program: the run is made
// once to count its file operations by kind, then once for every k-th
// operation of every kind, with that operation failing or with the process
// ended there as by a power cut, each time on a board laid out afresh. After
// each run the sweep checks what must hold whatever happened, then runs the
// program again without faults and checks that the work is done.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board_fixture.h"

// What one kind of message base must show. Each check returns the problems
// found, empty when none.
struct BaseChecks {
    const char* kind;
    // The base's own consistency (counters against headers and indexes,
    // texts in range, ...). The message-base kinds' checkers plug in here.
    std::function<std::string(const Board&)> consistency;
    // The messages the base holds, each as its addressee, "|" and its text.
    std::function<std::vector<std::string>(const Board&)> messages;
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
};

struct SweepFigures {
    std::map<std::string, int> operations;  // by kind, from the counting run
    int faultedRuns = 0;
    int cutRuns = 0;
    std::vector<std::string> problems;  // each one a broken rule, with its plan
    // Inconsistent bases while their consistency is not required.
    std::vector<std::string> baseFindings;
    // A first run that recorded the caller in ZEMOT.DAT and did not post the
    // notice: the second run takes the caller as notified already.
    int noticesLost = 0;
};

// Every `step`-th k of every kind (1 for all of them), failing and cut.
SweepFigures SweepScenarioRuns(const SweepScenario& scenario, int step = 1);

// The figures as lines for a report.
std::string DescribeSweep(const SweepScenario& scenario, const SweepFigures& figures);
