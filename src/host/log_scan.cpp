/*
 * Walks the board's log backward, newest line first, and gathers what the last call left there.
 * ScanLog adds each line to a running count and CRC and passes matching lines to the Note
 * functions, which write their findings straight into the global callRecord and show them on the
 * screen. ScanState carries what must be remembered from line to line. Because the reading runs
 * back in time, the first match met is the latest one of the call.
 */
#include "host/log_scan.h"

#include "base/crc32.h"
#include "base/dos_case.h"
#include "base/text.h"
#include "console/console.h"
#include "host/backward_line_reader.h"
#include "host/user_index.h"
#include "runtime/activity_log.h"
#include "runtime/run_state.h"

namespace {

const char* const kLostCarrier = "Lost carrier";
const char* const kOnLine = "on-line at";
const char* const kSeparator = "----------";
const char* const kIncompleteName = "Incomplete Connection!";

// Columns `from` to `to` (1-based) of the line, as far as the line reaches.
std::string Columns(const std::string& line, size_t from, size_t to) {
    // substr throws when it starts past the end, so a short line gives an empty text; a line that
    // ends inside the range gives what it has.
    if (line.size() < from) return std::string();
    return line.substr(from - 1, to - from + 1);
}

bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

void ReportReaderStatus(BackwardLineReader& reader) {
    const platform::Status status = TakeReaderStatus(reader);
    // A reader that is not open is passed over in silence; other errors are logged and shown, and
    // the scan goes on.
    if (status.ok() || status.Is(platform::kDosFileNotOpen)) return;
    LogActivity("LogRead error " + Decimal(status.error));
    ShowErrorAndLog("!  Error reading RA logfile: " + hostConfig.boardLogPath,
                    "Error reading RA logfile: " + hostConfig.boardLogPath);
}

// The name of a log-on line: from COPYCOLUMN up to right before "on-line at".
std::string CutName(const std::string& line, size_t onLineColumn) {
    const long start = settings.copyColumn < 1 ? 1 : settings.copyColumn;
    // With COPYCOLUMN 20 and "on-line at" in column 31 the length is 11, which takes columns 20 to
    // 30. A text that starts at or before COPYCOLUMN leaves no name.
    const long length = static_cast<long>(onLineColumn) - static_cast<long>(settings.copyColumn);
    if (length < 1 || static_cast<size_t>(start) > line.size()) return std::string();
    return line.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length));
}

struct ScanState {
    std::string firstName;
    bool metLogOn = false;
    bool noDropMatched = false;
    bool stop = false;
};

void NoteLostCarrier(const std::string& line) {
    console::SetColor(console::kLightRed);
    console::WriteLine("!  Caller dropped carrier....");
    LogActivity("RA reports Carrier Lost!");
    // The expanded log has the date on the line itself; in the other form only the time is here,
    // and the date comes from the separator line that ends the scan.
    if (settings.expandedLog) {
        callRecord.dropTime = Columns(line, 10, 17);
        callRecord.dropDate = Columns(line, 3, 8);
    } else {
        callRecord.dropTime = Columns(line, 3, 10);
    }
    callRecord.dropped = true;
    console::SetColor(console::kCyan);
}

void NoteNoDrop(const std::string& text) {
    console::SetColor(console::kLightCyan);
    console::Write("*  Sysop Authorized hangup : ");
    console::SetColor(console::kYellow);
    console::WriteLine(text);
    LogActivity("Sysop Authorized hangup: " + text);
    // Only the flag is taken back; a drop time and date already noted stay.
    callRecord.dropped = false;
    console::SetColor(console::kCyan);
}

// The newest log-on line decides whether the call is incomplete and, if it is not, gives the
// caller's name. Older log-on lines of the same call are still looked up and shown.
void NoteLogOn(ScanState& scan, const std::string& line, size_t onLineColumn) {
    const std::string cut = CutName(line, onLineColumn);
    const bool first = !scan.metLogOn;
    if (first) {
        scan.firstName = cut;
        scan.metLogOn = true;
        if (cut.empty() || IsBadName(cut)) {
            callRecord.incomplete = true;
            callRecord.callerName = kIncompleteName;
        }
    }
    if (!callRecord.incomplete) {
        if (!FindUserInIndex(cut)) {
            console::WriteLineWithName(kStepMark, cut, " NOT IN USER FILE!");
        }
        callRecord.callerName = scan.firstName;
    }
    // For an incomplete call an older log-on line replaces the placeholder name, while the
    // incomplete flag stays set.
    if (callRecord.incomplete && !first) callRecord.callerName = cut;
    console::SetColor(console::kCyan);
    console::Write(kStepMark + "User => ");
    console::SetColor(console::kLightCyan);
    console::WriteGlyphs(callRecord.callerName);
    console::WriteLine();
    console::SetColor(console::kCyan);
}

}  // namespace

bool IsBadName(const std::string& name) {
    const char first = name.empty() ? '\0' : name[0];
    // The cast keeps accented letters, whose codes lie above 127, from turning negative. The mask
    // is compared with case, so "x" in it does not catch "X".
    return !IsDosLetter(static_cast<unsigned char>(first)) || settings.badNameMask.find(first) != std::string::npos;
}

std::optional<std::string> MatchNoDrop(const std::string& line) {
    for (const std::string& configured : settings.noDrop) {
        const std::string text = TrimBlanks(configured);
        // An empty text would be found in every line, so blank settings are skipped.
        if (!text.empty() && line.find(text) != std::string::npos) return text;
    }
    return std::nullopt;
}

// The line count and the CRC continue from what callRecord holds on entry, so it must be fresh
// before the call.
void ScanLog() {
    BackwardLineReader reader;
    OpenReader(reader, hostConfig.boardLogPath, kLogReadBlockSize);
    ReportReaderStatus(reader);
    ScanState scan;
    while (!ReaderAtStart(reader)) {
        const std::string line = ReadLineBackward(reader);
        // Held at its top rather than wrapped, so a long call never looks short.
        if (callRecord.linesRead < UINT16_MAX) ++callRecord.linesRead;
        ReportReaderStatus(reader);
        // The CRC runs over the lines in the order read, newest first, and takes in the line that
        // ends the scan.
        callRecord.callCrc = ContinueCrc32(callRecord.callCrc, line + "\n");
        callRecord.callStart = reader.position + reader.bytesLeft;

        // Lost carrier is noted before the NODROP texts are tried, so a line that matches both
        // ends up as no drop.
        if (Contains(line, kLostCarrier)) NoteLostCarrier(line);
        if (!scan.noDropMatched) {
            if (std::optional<std::string> text = MatchNoDrop(line)) {
                scan.noDropMatched = true;
                NoteNoDrop(*text);
            }
        }
        const size_t onLine = line.find(kOnLine);
        // find counts from 0 and CutName from column 1, hence the 1 added.
        if (onLine != std::string::npos) NoteLogOn(scan, line, onLine + 1);
        // A blank line ends an expanded-log call, except as the first line read, where it is only
        // the end of the file.
        if (settings.expandedLog && line.empty() && callRecord.linesRead > 1) scan.stop = true;
        if (!scan.stop && Contains(line, kSeparator)) {
            scan.stop = true;
            callRecord.dropDate = Columns(line, 13, 25);
        }
        if (scan.stop) break;
    }
    CloseReader(reader);
    ReportReaderStatus(reader);
    // A call that never logged anybody on gave no name to act on.
    if (!scan.metLogOn) {
        callRecord.incomplete = true;
        callRecord.callerName = kIncompleteName;
    }
}
