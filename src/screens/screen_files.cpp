#include "screens/screen_files.h"

#include <cstring>
#include <vector>

#include "base/dos_path.h"
#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "platform/file_retry.h"
#include "platform/host_process.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

const std::string kEsc = "\x1B";
const std::string kCrLf = "\r\n";
const char* const kTitle = "Callers who have Dropped Carrier On: ";
// Line 4 of the header is 79 characters wide in the plain file with this.
const char kCredit[] = "Zemotica - the carrier drop watch by the ZEMOT team. ";
static_assert(sizeof kCredit - 1 == 53, "the credit fills line 4 to the width of the rules");
constexpr size_t kRuleWidth = 79;
constexpr size_t kCreatedField = 35;
constexpr size_t kNameWidth = 30;
constexpr size_t kNodeWidth = 15;
const char kDoubleRule = '\xCD';  // ═
const char kTripleBar = '\xF0';   // ≡
const char kEndOfFileMark = '\x1A';
// A sysop's editor leaves its end-of-file mark within the last 128 bytes.
constexpr size_t kEndOfFileMarkWindow = 128;

// Appends and the writing of a new file keep out of each other under this
// lock, one byte far past any text the board reads.
constexpr uint32_t kScreenLockOffset = 0x7FFFFFFF;
constexpr uint32_t kScreenLockLength = 1;

std::string Sgr(const char* attributes) { return kEsc + "[" + attributes + "m"; }

std::string CreatedField(const std::string& today) {
    return std::string(kCreatedField - std::strlen("Created: "), ' ') + "Created: " + today;
}

// The caller's text as every caller will see it: a control byte (ESC and the
// rest below 32, and 127) becomes a blank, so no one can send the others'
// terminals a sequence.
std::string WithoutControls(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == '\x7F') c = ' ';
    return text;
}

std::string FilePath(const std::string& baseName, ScreenForm form) {
    return baseName + (form == ScreenForm::Ansi ? ".ANS" : ".ASC");
}

std::string ShownName(const std::string& baseName, ScreenForm form) {
    return "Screen: " + PathInCapitals(FilePath(baseName, form));
}

// A failure ends the run, named as the step that met it.
void Check(const platform::Status& status, const char* operation, const std::string& path) {
    if (status) FailOnFile(status.During(operation, path));
}

// Opens an existing screen file for reading and writing under its lock;
// returns the status of the open.
platform::Status OpenLocked(platform::File& file, const std::string& path) {
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return status;
    Check(LockRange(file, kScreenLockOffset, kScreenLockLength), "locking", path);
    return platform::Succeeded();
}

void CloseLocked(platform::File& file) {
    const std::string path = file.name;
    Check(UnlockRange(file, kScreenLockOffset, kScreenLockLength), "unlocking", path);
    Check(platform::CloseFile(file), "closing", path);
}

// Writes `text` at `offset` and cuts the file behind it. When that fails the
// file is given back what it held from `offset` on (`tail`), so that no torn
// line is left for the board to show, and the run ends.
void WriteAt(platform::File& file, uint64_t offset, const std::string& text, const std::string& tail) {
    platform::Status status = platform::SeekFile(file, offset);
    if (!status) status = platform::WriteFile(file, text.data(), text.size());
    if (!status) status = platform::TruncateFile(file);
    if (!status) return;
    // The giving back is all that can be done; the write's failure is the one to tell.
    if (platform::SeekFile(file, offset).ok() && platform::WriteFile(file, tail.data(), tail.size()).ok())
        platform::TruncateFile(file).Ignore();
    FailOnFile(status.During("writing", file.name));
}

// Appends the entry; a file that is not there yet is made with the short
// header. An end-of-file mark in the last 128 bytes is written over, with
// whatever follows it.
void AppendEntry(const std::string& baseName, ScreenForm form, const std::function<void()>& appended) {
    const std::string path = FilePath(baseName, form);
    const std::string entry = ScreenEntry(form);
    platform::File file;
    if (OpenLocked(file, path)) {
        // Made whole with its first entry, or, when another node made it
        // first, appended to like any other.
        bool created = false;
        const std::string made = ScreenHeader(form, false, std::string()) + entry;
        Check(platform::CreateFileOnce(path, made, created), "creating", path);
        if (created) {
            // Nobody appends before the file is there: the entry is in it.
            if (appended) appended();
            return;
        }
        Check(OpenLocked(file, path), "opening", path);
    }
    platform::HoldEndingSignals();
    uint64_t size = 0;
    Check(platform::FileSize(file, size), "reading", path);
    const uint64_t windowStart = size > kEndOfFileMarkWindow ? size - kEndOfFileMarkWindow : 0;
    std::string window(static_cast<size_t>(size - windowStart), '\0');
    platform::Status readError = platform::SeekFile(file, windowStart);
    if (!readError) readError = platform::ReadExact(file, window.data(), window.size());
    Check(readError, "reading", path);
    const size_t mark = window.find(kEndOfFileMark);
    const uint64_t at = mark == std::string::npos ? size : windowStart + mark;
    WriteAt(file, at, entry, mark == std::string::npos ? std::string() : window.substr(mark));
    if (appended) appended();
    CloseLocked(file);
    platform::ReleaseEndingSignals();
}

// Writes one file anew: the full header and an empty line. An append of
// another node comes wholly before or wholly after it.
void WriteNewFile(const std::string& baseName, ScreenForm form, const std::string& today) {
    const std::string path = FilePath(baseName, form);
    console::WriteLine(ShownName(baseName, form));
    LogActivity(ShownName(baseName, form));
    platform::File file;
    if (OpenLocked(file, path)) {
        Check(platform::OpenFile(file, path, platform::OpenMode::Create), "creating", path);
        Check(LockRange(file, kScreenLockOffset, kScreenLockLength), "locking", path);
    }
    platform::HoldEndingSignals();
    WriteAt(file, 0, ScreenHeader(form, true, today) + kCrLf, std::string());
    CloseLocked(file);
    platform::ReleaseEndingSignals();
}

[[noreturn]] void EndWithoutScreenName() {
    console::WriteLine("!  No #1 screen name defined in config");
    LogActivity("No #1 screen name defined");
    ExitRun();
}

}  // namespace

std::string ScreenHeader(ScreenForm form, bool full, const std::string& today) {
    const std::string rule(kRuleWidth, kDoubleRule);
    const std::string bars13(13, kTripleBar), bars12(12, kTripleBar);
    if (form == ScreenForm::Plain) {
        std::string header = "\x0C" + std::string(kTitle) + settings.system + kCrLf;
        header += "Generated By: ZEMOT Version: 1.05" + (full ? CreatedField(today) : std::string()) + kCrLf;
        header += rule + kCrLf;
        header += bars13 + " " + kCredit + bars12 + kCrLf;
        header += rule + kCrLf;
        return header;
    }
    std::string header = kEsc + "[2J" + Sgr("0;1;32;40") + kTitle + Sgr("0;1;37;40") + settings.system + kCrLf;
    header += Sgr("0;36;40") + "Generated By: " + Sgr("0;1;36;40") + "ZEMOT " + Sgr("0;36;40") + "Version " +
              Sgr("0;1;37;40") + "1.05";
    if (full) header += Sgr("0;36;40") + CreatedField(today);
    header += kCrLf;
    header += Sgr("0;1;31;40") + rule + Sgr("0;1;30;40") + kCrLf;
    header += Sgr("0;36;40") + bars13 + " " + Sgr("0;1;36;40") + kCredit + Sgr("0;36;40") + bars12 +
              Sgr("0;1;30;40") + kCrLf;
    header += Sgr("0;1;31;40") + rule + Sgr("0;32;40") + kCrLf;
    return header;
}

std::string ScreenEntry(ScreenForm form) {
    const std::string& shown =
        settings.useHandle && !callRecord.handle.empty() ? callRecord.handle : callRecord.callerName;
    const std::string node = Trim(hostConfig.nodeNumber);
    std::string nodeText;
    if (form == ScreenForm::Ansi) nodeText = "  Node " + (node.empty() ? std::string("1") : node);
    else nodeText = " Node " + (node.empty() ? std::string(" 1") : node);
    return "    " + PadRight(WithoutControls(shown), kNameWidth) + PadRight(nodeText, kNodeWidth) + "    " +
           DropDateText(callRecord.dropDate) + " at " + callRecord.dropTime + kCrLf;
}

void RefreshScreenFiles(ScreenMode mode) {
    if (mode == kScreensNew) {
        console::WriteLine(kStepMark + "Creating new Screen Files...");
        LogActivity("Creating New Screen Files...");
        if (settings.screenFile1.empty()) EndWithoutScreenName();
        const std::string today = ShortDate(platform::Now());
        std::vector<std::string> screens{settings.screenFile1};
        if (!settings.screenFile2.empty()) screens.push_back(settings.screenFile2);
        for (const std::string& screen : screens) {
            WriteNewFile(screen, ScreenForm::Ansi, today);
            WriteNewFile(screen, ScreenForm::Plain, today);
        }
        ExitRun();
    }
    if (runSwitches.noScreenUpdate) return;
    AppendScreenEntries(mode, {}, {});
}

void AppendScreenEntries(ScreenMode mode, const std::function<bool(size_t)>& due,
                         const std::function<void(size_t)>& appended) {
    console::WriteLine(kStepMark + "Updating Screen Files...");
    if (settings.screenFile1.empty()) EndWithoutScreenName();
    const bool two = mode == kScreensAppendTwo && !settings.screenFile2.empty();
    for (size_t number = 0; number < (two ? 4u : 2u); ++number) {
        if (due && !due(number)) continue;
        const std::string& screen = number < 2 ? settings.screenFile1 : settings.screenFile2;
        const ScreenForm form = number % 2 == 0 ? ScreenForm::Ansi : ScreenForm::Plain;
        AppendEntry(screen, form, appended ? std::function<void()>([&] { appended(number); }) : nullptr);
    }
}
