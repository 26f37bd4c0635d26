#include "drops/drop_data.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "drops/shared_record_file.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

const char* const kReportTitle = " User Name/Handle                           Times Dropped";
constexpr size_t kReportRuleWidth = 64;
constexpr size_t kReportNameWidth = 50;

bool NamesMatch(const std::string& a, const std::string& b) { return DosUpperCase(Trim(a)) == DosUpperCase(Trim(b)); }

bool IsMissing(uint16_t error) { return error == platform::kDosFileNotFound || error == platform::kDosPathNotFound; }

// The index of the caller's record in the open file; its bytes go to `bytes`.
std::optional<uint64_t> FindCallerRecord(platform::File& file, const std::string& callerName, unsigned char* bytes) {
    std::optional<uint64_t> found;
    FindRecord(file, kDropRecordSize, 0, [&](uint64_t index, const unsigned char* record) {
        if (!NamesMatch(GetLengthText(record + kDropNameOffset, kDropTextCapacity), callerName)) return false;
        found = index;
        std::copy(record, record + kDropRecordSize, bytes);
        return true;
    });
    return found;
}

// Adds one to the count of the caller's record in the open, locked file;
// returns the count it had.
std::optional<uint16_t> CountCallerAgain(platform::File& file, const std::string& callerName) {
    unsigned char bytes[kDropRecordSize];
    std::optional<uint64_t> index = FindCallerRecord(file, callerName, bytes);
    if (!index) return std::nullopt;
    const uint16_t stored = GetU16(bytes + kDropCountOffset);
    PutU16(bytes + kDropCountOffset, static_cast<uint16_t>(stored + 1));
    WriteRecordAt(file, kDropRecordSize, *index, bytes);
    return stored;
}

}  // namespace

void EncodeDropRecord(const DropRecord& record, unsigned char* bytes) {
    PutLengthText(bytes + kDropNameOffset, kDropTextCapacity, record.name);
    PutLengthText(bytes + kDropHandleOffset, kDropTextCapacity, record.handle);
    PutU16(bytes + kDropCountOffset, record.count);
}

DropRecord DecodeDropRecord(const unsigned char* bytes) {
    DropRecord record;
    record.name = GetLengthText(bytes + kDropNameOffset, kDropTextCapacity);
    record.handle = GetLengthText(bytes + kDropHandleOffset, kDropTextCapacity);
    record.count = GetU16(bytes + kDropCountOffset);
    return record;
}

std::string DropDataPath() { return programDir + "ZEMOT.DAT"; }
std::string ZapReportPath() { return programDir + "ZMTATA.$$$"; }

std::optional<uint16_t> FindDropRecord(const std::string& callerName) {
    const std::string path = DropDataPath();
    platform::File file;
    if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) {
        if (IsMissing(error)) return std::nullopt;
        FailOnFile(error, "opening", path);
    }
    unsigned char bytes[kDropRecordSize];
    const bool found = FindCallerRecord(file, callerName, bytes).has_value();
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
    if (!found) return std::nullopt;
    return GetU16(bytes + kDropCountOffset);
}

std::optional<uint16_t> CountDropAgain(const std::string& callerName) {
    const std::string path = DropDataPath();
    platform::File file;
    if (uint16_t error = OpenRecordFileLocked(file, path)) {
        if (IsMissing(error)) return std::nullopt;  // no drops since the last zap
        FailOnFile(error, "opening", path);
    }
    const std::optional<uint16_t> stored = CountCallerAgain(file, callerName);
    CloseRecordFileLocked(file);
    return stored;
}

std::optional<uint16_t> AddDropRecord(const std::string& callerName) {
    const std::string path = DropDataPath();
    if (!platform::FileExists(path)) {
        bool created = false;
        if (uint16_t error = platform::CreateFileOnce(path, std::string(), created)) FailOnFile(error, "creating", path);
    }
    DropRecord record;
    record.name = Cut(Trim(callerName), kDropTextCapacity);
    record.handle = Cut(Trim(callRecord.handle), kDropTextCapacity);
    record.count = 1;
    unsigned char bytes[kDropRecordSize];
    EncodeDropRecord(record, bytes);

    platform::File file;
    if (uint16_t error = OpenRecordFileLocked(file, path)) FailOnFile(error, "opening", path);
    // Another node's run for the same caller may have added the record since
    // the caller was looked for: the drop is counted there.
    std::optional<uint16_t> stored = CountCallerAgain(file, callerName);
    // Else after the last whole record: a torn trailing part is written over.
    if (!stored) WriteRecordAt(file, kDropRecordSize, CountWholeRecords(file, kDropRecordSize), bytes);
    CloseRecordFileLocked(file);
    return stored;
}

bool WriteZapReport() {
    console::SetColor(console::kCyan);
    console::WriteLine(kStepMark + "Creating Sysop's Report....");
    const std::string dataPath = DropDataPath();
    platform::File data;
    if (uint16_t error = platform::OpenFile(data, dataPath, platform::OpenMode::ReadWrite)) {
        // A file that is there but cannot be read is no "no drops": the zap
        // would erase the drops unreported.
        if (!IsMissing(error)) FailOnFile(error, "opening", dataPath);
        LogActivity("No drops to report to Sysop");
        console::WriteLine("!  No drops, no report.");
        return false;
    }
    const std::string reportPath = ZapReportPath();
    console::WriteLine(kStepMark + "Writing temp file: " + reportPath);
    platform::File report;
    if (uint16_t error = platform::OpenFile(report, reportPath, platform::OpenMode::Create))
        FailOnFile(error, "creating", reportPath);
    std::string text = std::string(kReportTitle) + "\r\n" + std::string(kReportRuleWidth, '=') + "\r\n\r\n";
    FindRecord(data, kDropRecordSize, 0, [&](uint64_t, const unsigned char* bytes) {
        const DropRecord record = DecodeDropRecord(bytes);
        const std::string& shown = settings.useHandle && !record.handle.empty() ? record.handle : record.name;
        text += PadRight(shown, kReportNameWidth) + Decimal(record.count) + "\r\n";
        return false;
    });
    if (uint16_t error = platform::WriteFile(report, text.data(), text.size())) FailOnFile(error, "writing", reportPath);
    if (uint16_t error = platform::CloseFile(data)) FailOnFile(error, "closing", dataPath);
    LogActivity("Created Sysop's Report");
    if (uint16_t error = platform::CloseFile(report)) FailOnFile(error, "closing", reportPath);
    return true;
}

void DeleteZapReport() {
    const std::string path = ZapReportPath();
    console::WriteLine(kStepMark + "Deleting temporary report file (" + path + ")");
    if (platform::EraseFile(path) == 0) {
        LogActivity(path + " deleted!");
        return;
    }
    ShowErrorAndLog("!  Error deleting " + path, "Error deleting " + path);
}

void ZapDropData() {
    const std::string path = DropDataPath();
    if (platform::EraseFile(path) != 0) {
        console::SetColor(console::kLightCyan);
        console::Write("?  Unable to Delete or File Not Found: ");
        console::SetColor(console::kYellow);
        console::WriteLine(path);
    } else {
        LogActivity("Deleted " + path);
        console::SetColor(console::kLightCyan);
        console::Write("*  " + path + " ");
        console::SetColor(console::kLightRed);
        console::WriteLine("DELETED!");
        LogActivity(std::string(), kLogEmptyLine);
    }
    HaltRun();
}
