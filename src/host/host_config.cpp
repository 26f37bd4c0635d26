#include "host/host_config.h"

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "runtime/activity_log.h"
#include "runtime/environment.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

[[noreturn]] void RefuseWithoutLog() {
    console::SetColor(console::kLightRed);
    console::WriteLine("!  No RA log file defined");
    console::WriteLine("!  Program requires a logfile");
    console::SetColor(console::kYellow);
    console::WriteLine("!  ZEMOT aborting......");
    console::RestoreNormalColor();
    ExitRun();
}

}  // namespace

ConfigRaFields DecodeConfigRa(const unsigned char* record) {
    ConfigRaFields fields;
    fields.userIndexDir =
        Cut(Trim(GetLengthText(record + kConfigRaUserIndexDirOffset, kConfigRaTextChars)), kUserIndexDirMaxLength);
    fields.logFileName = GetLengthText(record + kConfigRaLogFileOffset, kConfigRaTextChars);
    return fields;
}

std::string ConfigRaPath() {
    if (platform::FileExists("CONFIG.RA")) return "CONFIG.RA";
    return hostConfig.systemDir + "CONFIG.RA";
}

void ReadHostConfig() {
    const std::string path = ConfigRaPath();
    platform::File file;
    if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  Error opening " + path + " notify Author.");
        LogActivity("Error opening " + path + "!");
        ShowCause(platform::FailureCause(path, error));
        console::RestoreNormalColor();
        ExitRun();
    }
    unsigned char record[kConfigRaRecordSize];
    if (uint16_t error = platform::ReadExact(file, record, sizeof record)) FailOnFile(error, "reading", path);
    const ConfigRaFields fields = DecodeConfigRa(record);
    hostConfig.boardLogPath = settings.raLogFile;
    if (hostConfig.boardLogPath.empty()) hostConfig.boardLogPath = ExpandNodeMacro(fields.logFileName);
    hostConfig.userIndexDir = fields.userIndexDir;
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);

    if (hostConfig.boardLogPath.empty()) RefuseWithoutLog();
    LogActivity("RACONFIG: Defined Logfile: " + hostConfig.boardLogPath);
}
