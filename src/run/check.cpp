#include "run/check.h"

#include "base/text.h"
#include "console/console.h"
#include "host/host_config.h"
#include "host/last_call.h"
#include "host/user_index.h"
#include "host/users_bbs.h"
#include "msgbase/area_check.h"
#include "notices/sysop_reports.h"
#include "notices/user_notices.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "platform/host_process.h"
#include "run/check_file_systems.h"
#include "run/switches.h"
#include "runtime/activity_log.h"
#include "runtime/configuration.h"
#include "runtime/environment.h"
#include "runtime/run_state.h"

namespace {

int problems = 0;

struct Probe {
    bool ok = false;
    std::string state;
};

void Line(uint8_t color, const std::string& text) {
    console::SetColor(color);
    console::WriteLine(text);
    console::SetColor(console::kCyan);
}

void Step(const std::string& text) { Line(console::kCyan, kStepMark + text); }
void Problem(const std::string& text) {
    ++problems;
    Line(console::kLightRed, "!  " + text);
}
void Warning(const std::string& text) { Line(console::kYellow, "?  " + text); }
void Fine(const std::string& text) { Line(console::kCyan, "+  " + text); }

// "label (DOS path): host path - state", on a line marked by how it stands.
void Report(const std::string& label, const std::string& dosPath, const Probe& probe, bool required = true) {
    const std::string host = platform::ShownHostPath(dosPath);
    const std::string text =
        label + (host == dosPath ? std::string() : " (" + dosPath + ")") + ": " + host + " - " + probe.state;
    if (probe.ok) Fine(text);
    else if (required) Problem(text);
    else Warning(text);
}

Probe DriveProblem(const std::string& dosPath) {
    const std::string variable = platform::MissingDriveVariable(dosPath);
    if (variable.empty()) return {true, std::string()};
    return {false, "drive " + dosPath.substr(0, 2) + " has no " + variable};
}

// A file as a run opens it: for reading, or for reading and writing.
Probe ProbeFile(const std::string& dosPath, platform::OpenMode mode) {
    if (Probe drive = DriveProblem(dosPath); !drive.ok) return drive;
    switch (platform::ProbePath(dosPath)) {
        case platform::PathKind::Missing: return {false, "missing"};
        case platform::PathKind::Directory: return {false, "a directory, not a file"};
        case platform::PathKind::PlainFile: break;
    }
    platform::File file;
    if (uint16_t error = platform::OpenFile(file, dosPath, mode))
        return {false, "cannot be opened: DOS error " + Decimal(error) + " (" + platform::DosErrorName(error) + ")"};
    platform::CloseFile(file);
    return {true, "ok"};
}

Probe ProbeDirectory(const std::string& dosPath) {
    if (Probe drive = DriveProblem(dosPath); !drive.ok) return drive;
    if (dosPath.empty() || platform::DirectoryExists(dosPath)) return {true, "ok"};
    return {false, platform::FileExists(dosPath) ? "a file, not a directory" : "missing"};
}

void ReportArea(const std::string& label, const std::string& areaId) {
    const AreaState area = CheckMessageArea(areaId);
    const std::string text = label + " (" + areaId + "): " + (area.hostPath.empty() ? "" : area.hostPath + " - ") + area.note;
    if (area.usable) Fine(text);
    else Problem(text);
}

// The configuration, line by line: what each line set, and lines that set
// nothing. True when a line asked for NET.
bool CheckConfiguration() {
    const std::string path = ConfigurationPath();
    std::string contents;
    if (uint16_t error = platform::ReadWholeFile(path, contents)) {
        Problem("the configuration: " + platform::FailureCause(path, error));
        return false;
    }
    bool netAsked = false;
    Step("Configuration " + path + (platform::ShownHostPath(path) == path ? "" : ": " + platform::ShownHostPath(path)));
    for (const ConfigLineEffect& effect : ApplyConfigurationLines(contents)) {
        const std::string where = "line " + Decimal(static_cast<int64_t>(effect.number)) + ": ";
        if (effect.set.empty()) {
            Warning(where + effect.text + "  <- sets nothing");
            continue;
        }
        console::WriteLine("   " + where + effect.text);
        for (const auto& [keyword, value] : effect.set) {
            Fine("   " + keyword + " = " + value);
            if (keyword == "NET") netAsked = true;
        }
    }
    return netAsked;
}

// NET stays on only with NODE and MAILPATH: said when a line asked for it.
void CheckNetmail(bool netAsked) {
    if (netAsked && !settings.net) Warning("NET is off: it needs NODE and MAILPATH as well");
    if (settings.net) ReportArea("MAILPATH, the netmail directory", "F" + settings.mailPath);
}

// CONFIG.RA, and from it the node's log and the user index.
bool CheckHostConfig() {
    const std::string path = ConfigRaPath();
    Probe probe = ProbeFile(path, platform::OpenMode::ReadWrite);
    unsigned char record[kConfigRaRecordSize];
    if (probe.ok) {
        platform::File file;
        platform::OpenFile(file, path, platform::OpenMode::Read);
        if (platform::ReadExact(file, record, sizeof record) != 0)
            probe = {false, "shorter than its record of " + Decimal(kConfigRaRecordSize) + " bytes"};
        platform::CloseFile(file);
    }
    Report("CONFIG.RA", path, probe);
    if (!probe.ok) return false;
    const ConfigRaFields fields = DecodeConfigRa(record);
    hostConfig.userIndexDir = fields.userIndexDir;
    hostConfig.boardLogPath = settings.raLogFile.empty() ? ExpandNodeMacro(fields.logFileName) : settings.raLogFile;
    Fine("CONFIG.RA names the log " + fields.logFileName + " and the user index directory " + fields.userIndexDir);
    return true;
}

void CheckBoardFiles(bool haveRa) {
    if (haveRa && CheckHostConfig()) {
        if (hostConfig.boardLogPath.empty()) Problem("the node's log: neither RALOGFILE nor CONFIG.RA names one");
        else Report("the node's log", hostConfig.boardLogPath, ProbeFile(hostConfig.boardLogPath, platform::OpenMode::Read));
        Report("USERSIDX.BBS", UserIndexPath(), ProbeFile(UserIndexPath(), platform::OpenMode::ReadWrite));
    }
    if (haveRa) Report("LASTCALL.BBS", LastCallPath(), ProbeFile(LastCallPath(), platform::OpenMode::ReadWrite));
    if (settings.userFile.empty()) {
        Problem("USERS.BBS: USERFILE is not set");
    } else {
        Probe probe = ProbeFile(settings.userFile, platform::OpenMode::ReadWrite);
        uint64_t size = 0;
        if (probe.ok && platform::FileSizeByName(settings.userFile, size) == 0 && size % users_bbs::kRecordSize != 0)
            probe = {false, "not a whole number of " + Decimal(users_bbs::kRecordSize) + "-byte records"};
        Report("USERS.BBS", settings.userFile, probe);
    }
}

void CheckMessageBases() {
    if (settings.userBaseType.empty()) Problem("the users' message base: USERBASETYPE is not set (H or J)");
    else ReportArea("the users' message base", UsersAreaId());
    if (settings.net) return;  // the reports go out as netmail
    if (settings.sysopBaseType.empty()) {
        Warning("the sysop's message base: SYSOPBASETYPE is not set, so /SCAN and /Z post no report");
        return;
    }
    ReportArea("the sysop's message base", SysopReportAreaId());
}

void CheckHomeFiles() {
    Report("the home (ZEMOT_HOME)", programDir, ProbeDirectory(programDir));
    Report("ZMTMSG.0, the carrier drop notice", programDir + "ZMTMSG.0",
           ProbeFile(programDir + "ZMTMSG.0", platform::OpenMode::Read));
    Report("SECDOWN.0, the notice of /SCAN", programDir + "SECDOWN.0",
           ProbeFile(programDir + "SECDOWN.0", platform::OpenMode::Read), false);
    Report("DROP.RPT, the report of /SCAN", programDir + "DROP.RPT",
           ProbeFile(programDir + "DROP.RPT", platform::OpenMode::Read), false);
}

void CheckScreenFiles() {
    if (!settings.doScreen) {
        Fine("the screen files: not used (DOSCREEN is off)");
        return;
    }
    if (settings.screenFile1.empty()) {
        Problem("the screen files: DOSCREEN is on but SCREENFILE names none");
        return;
    }
    for (const std::string* name : {&settings.screenFile1, &settings.screenFile2}) {
        if (name->empty()) continue;
        const std::string directory = platform::DirectoryPart(*name);
        Report("the directory of the screen file " + *name, directory.empty() ? std::string(".") : directory,
               ProbeDirectory(directory));
    }
}

// The file system of each shared file, and what nodes on several hosts need
// of a network one.
void ReportFileSystems(bool haveRa) {
    Step("The file systems of the shared files");
    for (const FileSystemFinding& finding : CheckFileSystems(haveRa)) {
        if (finding.level == FileSystemFinding::kProblem) Problem(finding.text);
        else if (finding.level == FileSystemFinding::kWarning) Warning(finding.text);
        else Fine(finding.text);
    }
}

}  // namespace

void RunCheck(const std::vector<std::string>& arguments, const char* argv0) {
    std::vector<std::string> configSwitches;
    for (const std::string& argument : arguments)
        if (argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-') && (argument[1] == 'C' || argument[1] == 'c'))
            configSwitches.push_back(argument);
    ParseSwitches(configSwitches);
    programDir = platform::ProgramDirectory(argv0);
    const bool haveRa = ReadEnvironment();

    console::SetColor(console::kCyan);
    Step("ZEMOT --check: what a run of this node would find");
    CheckNetmail(CheckConfiguration());

    Step("This node's environment");
    if (haveRa) Fine("RA = " + hostConfig.systemDir);
    else Problem("RA is not set: a run stops at once");
    if (hostConfig.nodeNumber.empty()) Fine("node: none (TASK and NODE are not set: a single-node board)");
    else Fine("node " + hostConfig.nodeNumber);

    Step("The files a run needs");
    CheckHomeFiles();
    CheckBoardFiles(haveRa);
    CheckMessageBases();
    CheckScreenFiles();
    ReportFileSystems(haveRa);

    if (problems == 0) Step("A run would find everything it needs.");
    else Problem(Decimal(problems) + (problems == 1 ? " problem" : " problems") + ": a run would not find everything it needs.");
    console::RestoreNormalColor();
    console::Shutdown();
    platform::EndProcess(problems == 0 ? 0 : 1);
}
