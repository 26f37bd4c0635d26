/*
 * Defines the run's shared records and lets them go, by closing files alone or by closing and
 * resetting to defaults. FilesOf is the list that closing walks, here and in ExitRun, so a file
 * added to KeptRecordFiles must be added there too.
 */
#include "runtime/run_state.h"

Settings settings;
RunSwitches runSwitches;
std::string programDir;
CallRecord callRecord;
UserIndexSearch userIndexSearch;
HostConfig hostConfig;
bool activityLogWritten = false;
platform::File activityLog;
KeptRecordFiles keptRecordFiles;
uint16_t dropsAtSecurityDrop = 0;
std::vector<uint32_t> messageIdSerials;

std::array<platform::File*, 4> FilesOf(KeptRecordFiles& kept) {
    return {&kept.nodeCalls, &kept.dropData, &kept.noticeClaimFile, &kept.zapTurn};
}

void CloseKeptFiles() {
    // Only let go: the run ends at once, or starts afresh.
    if (activityLog.IsOpen()) platform::CloseFile(activityLog).Ignore();
    for (platform::File* file : FilesOf(keptRecordFiles))
        if (file->IsOpen()) platform::CloseFile(*file).Ignore();
}

void ResetRunState() {
    settings = Settings{};
    runSwitches = RunSwitches{};
    programDir.clear();
    callRecord = CallRecord{};
    userIndexSearch = UserIndexSearch{};
    hostConfig = HostConfig{};
    activityLogWritten = false;
    // Must come before the two assignments below, which replace the File objects that closing
    // still needs.
    CloseKeptFiles();
    activityLog = platform::File{};
    keptRecordFiles = KeptRecordFiles{};
    dropsAtSecurityDrop = 0;
    messageIdSerials.clear();
}
