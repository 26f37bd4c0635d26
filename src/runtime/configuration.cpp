/*
 * Finds the configuration file, reads it and applies it line by line to the global settings.
 * ApplyLines cuts the text into lines and ApplyLine tries each one against the whole keyword
 * table; the sysop's check uses the same path but also collects what each line set. Settings are
 * not cleared first, so lines work on top of what is already there. ReadConfiguration ends the run
 * when the file cannot be read, so its callers can count on a configuration having been applied.
 */
#include "runtime/configuration.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "platform/failure_cause.h"
#include "runtime/activity_log.h"
#include "runtime/environment.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxNoDropTexts = 10;
constexpr size_t kMaxNoDropLength = 25;
// Ctrl-Z, the DOS mark for the end of a text file.
constexpr char kEndOfFileMark = 0x1A;

enum class Kind { Text, Flag, LogFile, ScreenFile, BadNameMask, NoDrop, CopyColumn, MaxDrops, DropSec };

// The member pointer text is set only for Kind::Text and flag only for Kind::Flag; the other kinds
// leave both null and have their own case in ApplyLine. A new row must keep to this, because the
// pointers are used without a test.
struct Keyword {
    const char* word;
    Kind kind;
    std::string Settings::* text;
    bool Settings::* flag;
};

// In table order: a line can match several keywords, each taking its value.
const Keyword kKeywords[] = {
    {"USERMSGBASE", Kind::Text, &Settings::userMsgBase, nullptr},
    {"SYSOPNAME", Kind::Text, &Settings::sysopName, nullptr},
    {"USERFILE", Kind::Text, &Settings::userFile, nullptr},
    {"USERBASETYPE", Kind::Text, &Settings::userBaseType, nullptr},
    {"USERBOARD", Kind::Text, &Settings::userBoard, nullptr},
    {"SYSTEM", Kind::Text, &Settings::system, nullptr},
    {"USEHANDLE", Kind::Flag, nullptr, &Settings::useHandle},
    {"RALOGFILE", Kind::Text, &Settings::raLogFile, nullptr},
    {"ZMTLOGFILE", Kind::LogFile, nullptr, nullptr},
    {"DOSCREEN", Kind::Flag, nullptr, &Settings::doScreen},
    {"SCREENFILE", Kind::ScreenFile, nullptr, nullptr},
    {"USEHANDLE", Kind::Flag, nullptr, &Settings::useHandle},
    {"BADNAMEMASK", Kind::BadNameMask, nullptr, nullptr},
    {"EXPANDEDLOG", Kind::Flag, nullptr, &Settings::expandedLog},
    {"COPYCOLUMN", Kind::CopyColumn, nullptr, nullptr},
    {"NODROP", Kind::NoDrop, nullptr, nullptr},
    {"ZAPMSG", Kind::Flag, nullptr, &Settings::zapMsg},
    {"NET", Kind::Flag, nullptr, &Settings::net},
    {"NODE", Kind::Text, &Settings::node, nullptr},
    {"MAILPATH", Kind::Text, &Settings::mailPath, nullptr},
    {"USEPRGNAME", Kind::Flag, nullptr, &Settings::usePrgName},
    {"SYSOPMSGBASE", Kind::Text, &Settings::sysopMsgBase, nullptr},
    {"SYSOPMSGBOARD", Kind::Text, &Settings::sysopMsgBoard, nullptr},
    {"SYSOPBASETYPE", Kind::Text, &Settings::sysopBaseType, nullptr},
    {"CLIPLOGO", Kind::Flag, nullptr, &Settings::clipLogo},
    {"MAXDROPS", Kind::MaxDrops, nullptr, nullptr},
    {"DROPSEC", Kind::DropSec, nullptr, nullptr},
};

// A value that is not a whole number counts as 0 and raises no error.
int64_t WholeNumberOrZero(const std::string& value) {
    int64_t number = 0;
    return ParseWholeNumber(value, number) ? number : 0;
}

// One name replaces only the first screen file; a bar sets both. In SCREENFILE=A|B the equals sign
// is at 10 and the bar at 12, so the first name is the one character from 11 and the second starts
// at 13. With nothing before the bar the first name becomes empty.
void ApplyScreenFile(const std::string& line, const std::string& value) {
    size_t bar = line.find('|');
    if (bar == std::string::npos) {
        settings.screenFile1 = value;
        return;
    }
    size_t equals = line.find('=');
    size_t lastBar = line.rfind('|');
    size_t firstStart = equals == std::string::npos ? 0 : equals + 1;
    settings.screenFile1 = lastBar > firstStart ? Trim(line.substr(firstStart, lastBar - firstStart)) : "";
    settings.screenFile2 = Trim(line.substr(bar + 1));
}

// The value a keyword's setting holds, as the sysop's check shows it.
std::string ValueText(const Keyword& keyword) {
    // Reads the setting after the line was applied, so the check shows the value as stored, for
    // instance after a number was limited. For NODROP that is the text added last.
    switch (keyword.kind) {
        case Kind::Text: return settings.*keyword.text;
        case Kind::Flag: return "on";
        case Kind::LogFile: return settings.zmtLogFile;
        case Kind::ScreenFile:
            return settings.screenFile2.empty() ? settings.screenFile1 : settings.screenFile1 + "|" + settings.screenFile2;
        case Kind::BadNameMask: return settings.badNameMask;
        case Kind::NoDrop: return settings.noDrop.empty() ? std::string() : settings.noDrop.back();
        case Kind::CopyColumn: return Decimal(settings.copyColumn);
        case Kind::MaxDrops: return Decimal(settings.maxDrops);
        case Kind::DropSec: return Decimal(settings.dropSec);
    }
    return std::string();
}

// Applies one line; `set` receives each keyword it set with its new value.
void ApplyLine(const std::string& line, std::vector<std::pair<std::string, std::string>>* set) {
    if (line.empty() || line[0] == ';') return;
    const std::string upper = DosUpperCase(line);
    size_t equals = line.find('=');
    // A line without an equals sign has an empty value, which clears a text setting.
    const std::string value = equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));
    for (const Keyword& keyword : kKeywords) {
        // The word may stand anywhere in the line, the value included, and in either case:
        // MAILPATH=C:\NET sets the mail path and also turns net on.
        if (upper.find(keyword.word) == std::string::npos) continue;
        bool changed = true;
        switch (keyword.kind) {
            case Kind::Text: settings.*keyword.text = value; break;
            // The keyword alone turns the flag on; the value is not looked at.
            case Kind::Flag: settings.*keyword.flag = true; break;
            case Kind::LogFile: settings.zmtLogFile = ExpandNodeMacro(value); break;
            case Kind::ScreenFile: ApplyScreenFile(line, value); break;
            // Repeated lines add to the mask, where a text setting would be replaced.
            case Kind::BadNameMask: settings.badNameMask += value; break;
            case Kind::NoDrop:
                // At most 10 texts are kept, each cut to 25 characters; an empty value takes no
                // place.
                changed = !value.empty() && settings.noDrop.size() < kMaxNoDropTexts;
                if (changed) settings.noDrop.push_back(Cut(value, kMaxNoDropLength));
                break;
            case Kind::CopyColumn:
                // Keeps the low byte, so 300 becomes 44 and -1 becomes 255. The two numbers below
                // are limited to their range: MAXDROPS=300 gives 255 and a negative value gives 0.
                settings.copyColumn = static_cast<uint8_t>(static_cast<uint64_t>(WholeNumberOrZero(value)) & 0xFF);
                break;
            case Kind::MaxDrops:
                settings.maxDrops = static_cast<uint8_t>(std::clamp<int64_t>(WholeNumberOrZero(value), 0, 255));
                break;
            case Kind::DropSec:
                settings.dropSec = static_cast<uint16_t>(std::clamp<int64_t>(WholeNumberOrZero(value), 0, 65535));
                break;
        }
        if (!set) continue;
        // USEHANDLE stands in the table twice, so without this test its line would be reported
        // twice.
        const bool listed = std::any_of(set->begin(), set->end(), [&](const auto& entry) { return entry.first == keyword.word; });
        if (listed) continue;
        if (changed) set->emplace_back(keyword.word, ValueText(keyword));
        else set->emplace_back(keyword.word, value.empty() ? "(nothing: the value is empty)" : "(ignored: 10 texts already)");
    }
}

}  // namespace

std::string ConfigurationPath() {
    if (settings.configFileName == "ZEMOT.CFG") return programDir + "ZEMOT.CFG";
    return settings.configFileName;
}

namespace {

// Applies every line of the text; with `effects`, also tells what each line
// that is neither empty nor a comment set.
void ApplyLines(const std::string& bytes, std::vector<ConfigLineEffect>* effects) {
    // A configuration saved as UTF-8 by a host editor is read as the CP437 it spells.
    const std::string contents = SysopTextToCp437(bytes);
    // Whatever follows the mark is ignored; without one the whole text counts.
    size_t end = contents.find(kEndOfFileMark);
    if (end == std::string::npos) end = contents.size();
    size_t pos = 0;
    // Empty lines and comments are counted too, so the number matches what an editor shows.
    for (size_t number = 1; pos < end; ++number) {
        size_t lineEnd = pos;
        while (lineEnd < end && contents[lineEnd] != '\n' && contents[lineEnd] != '\r') ++lineEnd;
        ConfigLineEffect effect;
        effect.number = number;
        effect.text = Cut(contents.substr(pos, lineEnd - pos), kMaxLineLength);
        ApplyLine(effect.text, effects ? &effect.set : nullptr);
        if (effects && !effect.text.empty() && effect.text[0] != ';') effects->push_back(std::move(effect));
        pos = lineEnd;
        // CR LF, a lone CR and a lone LF each end one line. Taking CR LF as two ends would put the
        // line numbers out.
        if (pos < end && contents[pos] == '\r') ++pos;
        if (pos < end && contents[pos] == '\n') ++pos;
    }
    // Net mode needs both a node and a mail path. It is tested after the last line so that the
    // three keywords may come in any order.
    if (settings.net && (settings.node.empty() || settings.mailPath.empty())) settings.net = false;
}

}  // namespace

// Changes the settings just as ApplyConfigurationText does; the list comes on top of that.
std::vector<ConfigLineEffect> ApplyConfigurationLines(const std::string& bytes) {
    std::vector<ConfigLineEffect> effects;
    ApplyLines(bytes, &effects);
    return effects;
}

void ApplyConfigurationText(const std::string& bytes) { ApplyLines(bytes, nullptr); }

void ReadConfiguration() {
    const std::string path = ConfigurationPath();
    // Kept before the read, for the log entry that ReadConfigurationAndLog writes.
    settings.configPathRead = path;
    console::WriteLine(kStepMark + "Reading ZEMOT Config: " + path);
    std::string contents;
    if (platform::Status status = platform::ReadWholeFile(path, contents)) {
        // Without its home the run logs nothing into the program's directory.
        if (settings.configFileName == "ZEMOT.CFG" && ProgramDirIsNoHome()) {
            console::SetColor(console::kLightRed);
            console::WriteLine("!  " + path + " not found, or corrupt...");
            console::SetColor(console::kCyan);
            ShowCause(NoHomeCause());
            ExitRun();
        }
        ShowErrorAndLog("!  " + path + " not found, or corrupt...", "Could not open " + path);
        ShowCause(platform::FailureCause(status));
        ExitRun();
    }
    ApplyConfigurationText(contents);
}

void ReadConfigurationAndLog() {
    ReadConfiguration();
    // Logged only after the read, since ZMTLOGFILE in the configuration decides which log gets the
    // entry.
    LogActivity("Used Config File: " + settings.configPathRead);
}

// Call it after the configuration is read; with no user file set it ends the run, so the code that
// follows can rely on the path.
void CheckUserFilePath() {
    if (!settings.userFile.empty()) return;
    ShowErrorAndLog("!  Path to USERS.BBS not defined in ZEMOT.CFG", "ERROR: Path to USERS.BBS not defined!");
    ExitRun();
}
