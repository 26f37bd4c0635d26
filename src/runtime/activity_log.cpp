#include "runtime/activity_log.h"

#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string ShortDate(const platform::LocalTime& when) {
    return TwoDigits(when.month) + "/" + TwoDigits(when.day) + "/" + TwoDigits(when.year % 100);
}

std::string LongDate(const platform::LocalTime& when) {
    int month = (when.month >= 1 && when.month <= 12) ? when.month - 1 : 0;
    return std::string(kMonthNames[month]) + " " + std::to_string(when.day) + " " + std::to_string(when.year);
}

std::string TimeOfDay(const platform::LocalTime& when) {
    int hour = when.hour;
    const char* half = hour >= 12 ? "pm" : "am";
    if (hour > 12) hour -= 12;
    return TwoDigits(hour) + ":" + TwoDigits(when.minute) + " " + half;
}

void ShowErrorAndLog(const std::string& shown, const std::string& logged) {
    console::SetColor(console::kLightRed);
    console::WriteLine(shown);
    console::SetColor(console::kCyan);
    LogActivity(logged);
}

void ShowCause(const std::string& cause) {
    console::SetColor(console::kYellow);
    console::WriteLine("?  " + cause);
    console::SetColor(console::kCyan);
}

std::string ActivityLogPath() {
    if (!settings.zmtLogFile.empty()) return settings.zmtLogFile;
    return programDir + "ZEMOT.LOG";
}

void LogActivity(const std::string& text, LogMode mode) {
    if (runSwitches.noActivityLog) return;
    const std::string path = ActivityLogPath();
    platform::LocalTime now = platform::Now();
    // The configuration may name another log than the one the first entries
    // went to.
    if (activityLog.IsOpen() && activityLog.name != path) CloseActivityLog();
    if (!activityLog.IsOpen()) {
        platform::Status status = platform::OpenFile(activityLog, path, platform::OpenMode::Append);
        if (status.Is(platform::kDosFileNotFound)) {
            // The log appears with its header whole; a node that comes second
            // keeps the first one's file and appends to it.
            bool created = false;
            const std::string header = "ZEMOT 1.05 Activity Log - Created: " + LongDate(now) + "\r\n" +
                                       std::string(53, '-') + "\r\n";
            status = platform::CreateFileOnce(path, header, created);
            if (!status) status = platform::OpenFile(activityLog, path, platform::OpenMode::Append);
        }
        if (status) FailOnFile(status.During("opening", path));
    }
    std::string lines;
    if (mode == kLogEmptyLine) lines = "\r\n";
    // An entry is one line, whatever a caller's name in it holds.
    else lines = ">  " + ShortDate(now) + " - " + TimeOfDay(now) + " : " + BlankControlBytes(text) + "\r\n";
    // One write per entry, so that nodes logging at once append whole lines.
    if (platform::Status status = platform::WriteFile(activityLog, lines.data(), lines.size())) FailOnFile(status);
    activityLogWritten = true;
}

void CloseActivityLog() {
    if (!activityLog.IsOpen()) return;
    if (platform::Status status = platform::CloseFile(activityLog)) FailOnFile(status);
}
