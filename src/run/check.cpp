#include "run/check.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "console/console.h"
#include "drops/user_drop_file.h"
#include "host/host_config.h"
#include "host/last_call.h"
#include "host/security_change.h"
#include "host/user_index.h"
#include "host/users_bbs.h"
#include "msgbase/area_check.h"
#include "msgbase/message_area.h"
#include "msgbase/message_utils.h"
#include "notices/sysop_reports.h"
#include "notices/user_notices.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "platform/host_process.h"
#include "platform/setup_probes.h"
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
// Warnings are listed apart, after the files: a run goes on, but may not do
// what the sysop means.
std::vector<std::string> warnings;
void Warning(const std::string& text) { warnings.push_back(text); }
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
    if (platform::Status status = platform::OpenFile(file, dosPath, mode))
        return {false, "cannot be opened: DOS error " + Decimal(status.error) + " (" +
                           platform::DosErrorName(status.error) + ")"};
    platform::CloseFile(file).Ignore();  // opened only to see that it opens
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

// The lines of the configuration and what each set, for the checks that
// look at more than one line.
std::vector<ConfigLineEffect> configLines;

// The configuration, line by line: what each line set, and lines that set
// nothing. True when a line asked for NET.
bool CheckConfiguration() {
    const std::string path = ConfigurationPath();
    std::string contents;
    if (platform::Status status = platform::ReadWholeFile(path, contents)) {
        Problem("the configuration: " + platform::FailureCause(status));
        if (settings.configFileName == "ZEMOT.CFG" && ProgramDirIsNoHome()) Problem(NoHomeCause());
        return false;
    }
    bool netAsked = false;
    Step("Configuration " + path + (platform::ShownHostPath(path) == path ? "" : ": " + platform::ShownHostPath(path)));
    configLines = ApplyConfigurationLines(contents);
    for (const ConfigLineEffect& effect : configLines) {
        const std::string where = "line " + Decimal(static_cast<int64_t>(effect.number)) + ": ";
        if (effect.set.empty()) {
            Problem(where + effect.text + "  <- sets nothing: no keyword stands in it");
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
        // It opened just now: a read that fails finds it short.
        if (!platform::OpenFile(file, path, platform::OpenMode::Read).ok() ||
            !platform::ReadExact(file, record, sizeof record).ok())
            probe = {false, "shorter than its record of " + Decimal(kConfigRaRecordSize) + " bytes"};
        platform::CloseFile(file).Ignore();  // only read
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
        if (probe.ok && platform::FileSizeByName(settings.userFile, size).ok() && size % users_bbs::kRecordSize != 0)
            probe = {false, "not a whole number of " + Decimal(users_bbs::kRecordSize) + "-byte records"};
        Report("USERS.BBS", settings.userFile, probe);
    }
}

// What a run makes of an area id: the kind its first letter picks and the
// board and place the kind reads from the rest.
std::string AreaReading(const std::string& areaId) {
    const std::string place = AreaIdPlace(areaId);
    switch (areaId.empty() ? '\0' : areaId[0]) {
        case 'H': case 'h':
            return "a Hudson base, board \"" + place.substr(0, 3) + "\" in the directory \"" +
                   (place.size() > 3 ? place.substr(3) : std::string()) + "\"";
        case 'J': case 'j': return "a JAM base named \"" + place + "\"";
        case 'F': case 'f': return "a netmail directory \"" + place + "\"";
        default: return "no kind of base, since its first letter is neither H nor J";
    }
}

// USERBASETYPE or SYSOPBASETYPE: H or J alone (j reads as J). Anything else
// is a problem, shown with what a run reads it as: the first letter picks the
// kind and the rest of the value stands before the board and the base.
bool BaseTypeIsPlain(const std::string& keyword, const std::string& type, const std::string& areaId) {
    if (type == "H" || type == "J" || type == "j") return true;
    Problem(keyword + " = " + type + " is read as " + AreaReading(areaId) + ": write H (Hudson) or J (JAM)");
    return false;
}

void CheckMessageBases() {
    if (settings.userBaseType.empty()) Problem("the users' message base: USERBASETYPE is not set (H or J)");
    else if (BaseTypeIsPlain("USERBASETYPE", settings.userBaseType, UsersAreaId()))
        ReportArea("the users' message base", UsersAreaId());
    if (settings.net) return;  // the reports go out as netmail
    if (settings.sysopBaseType.empty()) {
        Warning("the sysop's message base: SYSOPBASETYPE is not set, so /SCAN and /Z post no report");
        return;
    }
    if (BaseTypeIsPlain("SYSOPBASETYPE", settings.sysopBaseType, SysopReportAreaId()))
        ReportArea("the sysop's message base", SysopReportAreaId());
}

// Texts read into messages refuse another account's links, as a run reads them.
constexpr platform::OpenMode kMessageTextRead = platform::OpenMode::ReadOwnLinks;

void CheckHomeFiles() {
    Report("the home (ZEMOT_HOME)", programDir, ProbeDirectory(programDir));
    Report("ZMTMSG.0, the carrier drop notice", programDir + "ZMTMSG.0",
           ProbeFile(programDir + "ZMTMSG.0", kMessageTextRead));
    Report("SECDOWN.0, the notice of /SCAN", programDir + "SECDOWN.0",
           ProbeFile(programDir + "SECDOWN.0", kMessageTextRead), false);
    Report("DROP.RPT, the report of /SCAN", programDir + "DROP.RPT",
           ProbeFile(programDir + "DROP.RPT", kMessageTextRead), false);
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

// MAXDROPS left at its default of 0: every caller with a drop is over it.
void CheckDropLimit() {
    for (const ConfigLineEffect& effect : configLines)
        for (const auto& entry : effect.set)
            if (entry.first == "MAXDROPS") return;
    Warning("MAXDROPS is not set: /SCAN would lower every caller with one drop or more to DROPSEC " +
            Decimal(settings.dropSec));
}

// What a flag does when it is on, for the warning of a flag set by accident.
std::string FlagEffect(const std::string& flag) {
    if (flag == "NET") return "the notices become netmail and the reports go to MAILPATH";
    if (flag == "USEHANDLE") return "callers are shown by their handles";
    if (flag == "DOSCREEN") return "each new drop is added to the screen files";
    if (flag == "EXPANDEDLOG") return "the log is read in the expanded layout";
    if (flag == "ZAPMSG") return "/Z first posts a report of the drops";
    if (flag == "USEPRGNAME") return "the notices come from ZEMOT 1.05";
    if (flag == "CLIPLOGO") return "the Created By block is left out of the messages";
    return "it is on";
}

// A flag that is on only because its keyword stands inside the value of a
// line that sets another keyword (MAILPATH=C:\FD\NETMAIL turns NET on).
void CheckFlagsFromValues() {
    static const char* const kFlags[] = {"USEHANDLE", "DOSCREEN", "EXPANDEDLOG", "ZAPMSG", "NET", "USEPRGNAME", "CLIPLOGO"};
    struct FromValue {
        const ConfigLineEffect* line;
        std::string flag;
    };
    std::vector<FromValue> fromValues;
    std::vector<std::string> setOnPurpose;
    for (const ConfigLineEffect& effect : configLines) {
        const std::string upper = DosUpperCase(effect.text);
        const size_t equals = upper.find('=');
        const std::string named = upper.substr(0, equals);
        for (const char* flag : kFlags) {
            if (upper.find(flag) == std::string::npos) continue;
            if (named.find(flag) != std::string::npos) setOnPurpose.push_back(flag);
            else fromValues.push_back({&effect, flag});
        }
    }
    for (const FromValue& found : fromValues) {
        if (std::find(setOnPurpose.begin(), setOnPurpose.end(), found.flag) != setOnPurpose.end()) continue;
        if (found.flag == "NET" && !settings.net) continue;  // off again without NODE and MAILPATH
        // The keywords the line was written for: those before its "=".
        const std::string upper = DosUpperCase(found.line->text);
        const std::string named = upper.substr(0, upper.find('='));
        std::string others;
        for (const auto& entry : found.line->set)
            if (entry.first != found.flag && named.find(entry.first) != std::string::npos)
                others += (others.empty() ? "" : ", ") + entry.first;
        Warning("line " + Decimal(static_cast<int64_t>(found.line->number)) + ": " + found.line->text + " sets " +
                (others.empty() ? std::string() : others + " and also ") + found.flag + ", whose keyword stands inside its value: " +
                FlagEffect(found.flag));
    }
}

// The user index that /SCAN's security change reads, which is not the one
// of CONFIG.RA but the one in the USERMSGBASE directory.
void CheckSecurityIndex() {
    Report("the user index of /SCAN's security change", SecurityIndexPath(),
           ProbeFile(SecurityIndexPath(), platform::OpenMode::Read), false);
}

// Directive lines (%F, %T, %S) of the templates that hold an "@": their
// macros are never filled in, so the header would show them as written.
void CheckTemplateDirectives() {
    std::vector<std::string> names;
    for (const char* pattern : {"ZMTMSG.*", "SECDOWN.*", "DROP.RPT"}) {
        std::vector<platform::DirectoryEntry> entries;
        if (platform::SearchDirectory(programDir + pattern, entries).ok())
            for (const platform::DirectoryEntry& entry : entries) names.push_back(entry.name);
    }
    for (const std::string& name : names) {
        std::string bytes;
        if (!platform::ReadWholeFile(programDir + name, bytes).ok()) continue;
        size_t number = 0;
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find_first_of("\r\n", start);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            ++number;
            start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            if (line.size() < 2 || line[0] != '%' || line.find('@') == std::string::npos) continue;
            const char directive = static_cast<char>(line[1] & ~0x20);
            const char* field = directive == 'F' ? "sender" : directive == 'T' ? "recipient" : directive == 'S' ? "subject" : nullptr;
            if (!field) continue;
            Warning(name + " line " + Decimal(static_cast<int64_t>(number)) + ": " + line + "  <- macros are never filled in on a %" +
                    std::string(1, directive) + " line: the " + field + " would read \"" + line.substr(2) + "\"");
        }
    }
}

// The directories of the board that a run writes into and that other
// accounts can write too: they could plant links or files at its names.
void CheckWritableDirectories() {
    std::vector<std::pair<std::string, std::string>> directories = {{"the home", programDir}, {"the current directory", ""}};
    for (const std::string* name : {&settings.screenFile1, &settings.screenFile2})
        if (settings.doScreen && !name->empty()) directories.emplace_back("the screen files' directory", platform::DirectoryPart(*name));
    for (const auto& [label, areaId] : std::vector<std::pair<std::string, std::string>>{
             {"the users' message base", UsersAreaId()}, {"the sysop's message base", settings.net ? "" : SysopReportAreaId()}}) {
        const std::string place = AreaIdPlace(areaId);
        if (areaId.empty()) continue;
        if (areaId[0] == 'H' || areaId[0] == 'h') directories.emplace_back(label, AddBackslash(place.size() > 3 ? place.substr(3) : ""));
        if (areaId[0] == 'J' || areaId[0] == 'j') directories.emplace_back(label, platform::DirectoryPart(place));
    }
    if (settings.net) directories.emplace_back("the netmail directory", AddBackslash(settings.mailPath));
    directories.emplace_back("the activity log's directory", platform::DirectoryPart(ActivityLogPath()));
    std::vector<std::string> seen;
    for (const auto& [label, directory] : directories) {
        const std::string shown = directory.empty() ? platform::CurrentDirectory() : platform::ShownHostPath(directory);
        if (std::find(seen.begin(), seen.end(), shown) != seen.end()) continue;
        seen.push_back(shown);
        std::string who;
        if (platform::OthersCanWriteDirectory(directory, who))
            Warning(label + ": " + shown + " - writable by " + who +
                    ": another account can plant links or files at the names a run writes");
    }
}

// A caller's name as stored, for a line of the console: control bytes blank.
std::string ShownName(const std::string& stored) { return BlankControlBytes(TrimRightBlanks(stored)); }

// A dry run of /SCAN: the callers it would treat now, with their drops and
// their security level before and after. Reads ZEMOT.USR, the security
// change's user index and USERS.BBS once each, and locks and writes nothing.
void CheckScanDryRun() {
    Step("What /SCAN would do now: callers with more than " + Decimal(settings.maxDrops) + " drops get security " +
         Decimal(settings.dropSec));
    const std::string path = UserDropFilePath();
    if (!platform::FileExists(path)) {
        Fine("ZEMOT.USR is not there yet: no caller would be treated");
        return;
    }
    std::string users;
    if (!platform::ReadWholeFile(path, users).ok()) {
        Warning("ZEMOT.USR cannot be read: " + platform::ShownHostPath(path));
        return;
    }
    std::vector<UserDropRecord> over;
    for (size_t at = kFirstUserDropIndex * kUserDropRecordSize; at + kUserDropRecordSize <= users.size(); at += kUserDropRecordSize) {
        const UserDropRecord record = DecodeUserDropRecord(reinterpret_cast<const unsigned char*>(users.data() + at));
        if (record.drops > settings.maxDrops) over.push_back(record);
    }
    if (over.empty()) {
        Fine("no caller has more than " + Decimal(settings.maxDrops) + " drops: none would be treated");
        return;
    }
    // The first index record whose name or handle key is a name's key.
    std::string index;
    const bool haveIndex = platform::ReadWholeFile(SecurityIndexPath(), index).ok();
    // An empty name or handle is nobody's.
    const uint32_t emptyKey = NameCrc(std::string());
    std::unordered_map<uint32_t, uint32_t> firstRecord;
    for (size_t at = 0; at + usersidx::kRecordSize <= index.size(); at += usersidx::kRecordSize) {
        const usersidx::Record record = usersidx::DecodeRecord(reinterpret_cast<const unsigned char*>(index.data() + at));
        const uint32_t position = static_cast<uint32_t>(at / usersidx::kRecordSize);
        if (record.nameCrc != emptyKey) firstRecord.emplace(record.nameCrc, position);
        if (record.handleCrc != emptyKey) firstRecord.emplace(record.handleCrc, position);
    }
    const auto sysop = settings.sysopName.empty() ? firstRecord.end() : firstRecord.find(NameCrc(settings.sysopName));
    platform::File userFile;
    const bool haveUsers = !settings.userFile.empty() && platform::OpenFile(userFile, settings.userFile, platform::OpenMode::Read).ok();
    for (const UserDropRecord& record : over) {
        const std::string name = ShownName(record.name);
        std::string security;
        const auto found = firstRecord.find(NameCrc(TrimRightBlanks(record.name)));
        if (!haveIndex) security = "the user index cannot be read, so no security change";
        else if (found == firstRecord.end()) security = "not in the user index, so no security change";
        else {
            unsigned char bytes[users_bbs::kRecordSize];
            std::optional<uint16_t> level;
            if (haveUsers && platform::SeekFile(userFile, users_bbs::RecordOffset(found->second)).ok() &&
                platform::ReadExact(userFile, bytes, sizeof bytes).ok())
                level = users_bbs::DecodeUserRecord(bytes).security;
            const std::string now = level ? Decimal(*level) : std::string("?");
            // The scan only lowers, and never the sysop's account.
            if (sysop != firstRecord.end() && sysop->second == found->second)
                security = "security " + now + " kept: the sysop's account";
            else if (level && *level <= settings.dropSec)
                security = "security " + now + " kept: not above " + Decimal(settings.dropSec);
            else
                security = "security " + now + " -> " + Decimal(settings.dropSec);
        }
        Fine(name + ": " + Decimal(record.drops) + (record.drops == 1 ? " drop, " : " drops, ") + security);
    }
    if (haveUsers) platform::CloseFile(userFile).Ignore();  // only read
}

void ListWarnings() {
    if (warnings.empty()) return;
    Step("Warnings: a run goes on, but perhaps not as you mean");
    for (const std::string& warning : warnings) Line(console::kYellow, "?  " + warning);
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
    CheckSecurityIndex();
    CheckDropLimit();
    CheckFlagsFromValues();
    CheckTemplateDirectives();
    CheckWritableDirectories();
    CheckScanDryRun();
    ReportFileSystems(haveRa);
    ListWarnings();

    if (problems == 0) Step("A run would find everything it needs.");
    else Problem(Decimal(problems) + (problems == 1 ? " problem" : " problems") + ": a run would not find everything it needs.");
    console::RestoreNormalColor();
    console::Shutdown();
    platform::EndProcess(problems == 0 ? 0 : 1);
}
