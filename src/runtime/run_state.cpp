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

void ResetRunState() {
    settings = Settings{};
    runSwitches = RunSwitches{};
    programDir.clear();
    callRecord = CallRecord{};
    userIndexSearch = UserIndexSearch{};
    hostConfig = HostConfig{};
    activityLogWritten = false;
    // A reset starts afresh: what the last run left open is only let go.
    if (activityLog.IsOpen()) platform::CloseFile(activityLog).Ignore();
    activityLog = platform::File{};
    for (platform::File* file : {&keptRecordFiles.nodeCalls, &keptRecordFiles.dropData, &keptRecordFiles.noticeClaimFile})
        if (file->IsOpen()) platform::CloseFile(*file).Ignore();
    keptRecordFiles = KeptRecordFiles{};
    dropsAtSecurityDrop = 0;
    messageIdSerials.clear();
}
