/*
 * Reads the board's CONFIG.RA and keeps two things from it in hostConfig: the user index directory
 * and the log path. ReadHostConfig needs both the file and a log and ends the run without them,
 * while ReadUserIndexDir leaves a failed open to its caller. Both use ReadConfigRa, which returns
 * only the error of the open. hostConfig.systemDir has to be set beforehand, as it is the second
 * place searched.
 */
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
    // Trimmed before the cut, so the blanks removed do not use up any of the 60 characters kept.
    fields.userIndexDir =
        Cut(Trim(GetLengthText(record + kConfigRaUserIndexDirOffset, kConfigRaTextChars)), kUserIndexDirMaxLength);
    fields.logFileName = GetLengthText(record + kConfigRaLogFileOffset, kConfigRaTextChars);
    return fields;
}

std::string ConfigRaPath() {
    if (platform::FileExists("CONFIG.RA")) return "CONFIG.RA";
    return hostConfig.systemDir + "CONFIG.RA";
}

namespace {

// The fields of CONFIG.RA; the error of the open, which the caller reports.
// A failure after the open ends the run.
platform::Status ReadConfigRa(const std::string& path, ConfigRaFields& fields) {
    platform::File file;
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return status;
    unsigned char record[kConfigRaRecordSize];
    // A file shorter than one full record fails here, before `fields` is touched.
    if (platform::Status status = platform::ReadExact(file, record, sizeof record)) FailOnFile(status);
    fields = DecodeConfigRa(record);
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
    return platform::Succeeded();
}

}  // namespace

void ReadHostConfig() {
    // The current directory's CONFIG.RA when it has one, else the system
    // directory's: the first is opened without being looked at first.
    std::string path = "CONFIG.RA";
    ConfigRaFields fields;
    platform::Status status = ReadConfigRa(path, fields);
    // Only a missing file, or a directory with that name, leads on to the system directory. Any
    // other error is reported for the first path.
    if (status.Is(platform::kDosFileNotFound) ||
        (status.Is(platform::kDosAccessDenied) && platform::DirectoryExists(path))) {
        // `path` is changed as well, so that the message below names the file tried last.
        path = hostConfig.systemDir + "CONFIG.RA";
        status = ReadConfigRa(path, fields);
    }
    if (status) {
        console::SetColor(console::kLightRed);
        console::WriteLine("!  Error opening " + path + " notify Author.");
        LogActivity("Error opening " + path + "!");
        ShowCause(platform::FailureCause(status));
        console::RestoreNormalColor();
        ExitRun();
    }
    // The configured log path wins and is used as written; only the name from CONFIG.RA has its
    // node macro expanded.
    hostConfig.boardLogPath = settings.raLogFile;
    if (hostConfig.boardLogPath.empty()) hostConfig.boardLogPath = ExpandNodeMacro(fields.logFileName);
    hostConfig.userIndexDir = fields.userIndexDir;

    if (hostConfig.boardLogPath.empty()) RefuseWithoutLog();
    LogActivity("RACONFIG: Defined Logfile: " + hostConfig.boardLogPath);
}

bool ReadUserIndexDir() {
    ConfigRaFields fields;
    // On failure the directory set earlier stays as it was.
    if (!ReadConfigRa(ConfigRaPath(), fields).ok()) return false;
    hostConfig.userIndexDir = fields.userIndexDir;
    return true;
}
