#include "runtime/run_state.h"

Settings settings;
RunSwitches runSwitches;
std::string programDir;
CallRecord callRecord;
UserIndexSearch userIndexSearch;
HostConfig hostConfig;
bool activityLogWritten = false;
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
    dropsAtSecurityDrop = 0;
    messageIdSerials.clear();
}
