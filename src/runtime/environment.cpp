/*
 * Copies the board's directory and the node number from the environment into hostConfig, so
 * ExpandNodeMacro puts in the node only after ReadEnvironment has run; the home check works from
 * programDir instead.
 */
#include "runtime/environment.h"

#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "platform/host_process.h"
#include "runtime/run_state.h"

bool ReadEnvironment() {
    // A host path is never cut, so the DOS limit of 79 characters does not apply.
    std::string ra = platform::GetEnvironment("RA");
    // Set before RA is tested, so the node number is filled in even when the result is false.
    hostConfig.nodeNumber = platform::GetEnvironment("TASK");
    if (hostConfig.nodeNumber.empty()) hostConfig.nodeNumber = platform::GetEnvironment("NODE");
    if (ra.empty()) {
        hostConfig.systemDir.clear();
        return false;
    }
    if (ra.back() != '\\') ra += '\\';
    hostConfig.systemDir = ra;
    return true;
}

std::string ExpandNodeMacro(const std::string& text) {
    // With node 12, "ZMT*n.LOG" becomes "ZMT12.LOG"; the i + 1 form does not wrap on an empty
    // text, as size() - 1 would.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '*' && (text[i + 1] == 'N' || text[i + 1] == 'n'))
            return text.substr(0, i) + hostConfig.nodeNumber + text.substr(i + 2);
    }
    return text;
}

bool ProgramDirIsNoHome() {
    if (!platform::GetEnvironment("ZEMOT_HOME").empty()) return false;
    return !platform::FileExists(programDir + "ZEMOT.CFG");
}

std::string NoHomeCause() {
    return "ZEMOT_HOME is not set, and the program's directory holds no ZEMOT.CFG: " +
           platform::ShownHostPath(programDir + "ZEMOT.CFG");
}
