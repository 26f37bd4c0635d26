#include "drops/drop_data.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "drops/record_file_locks.h"
#include "drops/shared_record_file.h"
#include "notices/message_file.h"
#include "platform/dos_files.h"
#include "platform/file_retry.h"
#include "platform/file_swap.h"
#include "platform/host_process.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_halt.h"
#include "runtime/run_state.h"

namespace {

const char* const kReportTitle = " User Name/Handle                           Times Dropped";
constexpr size_t kReportRuleWidth = 64;
constexpr size_t kReportNameWidth = 50;

bool NamesMatch(const std::string& a, const std::string& b) { return DosUpperCase(Trim(a)) == DosUpperCase(Trim(b)); }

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

// The zap's report: whether it was asked for, whether it was written, and
// the records it lists; ZEMOT.DAT as it was read for it, which holds the
// zap's turn, is kept with the run's record files.
struct ZapReport {
    bool asked = false;
    bool written = false;
    std::vector<DropRecord> records;
};
ZapReport zapReport;

void ShowNotDeleted(const std::string& path) {
    console::SetColor(console::kLightCyan);
    console::Write("?  Unable to Delete or File Not Found: ");
    console::SetColor(console::kYellow);
    console::WriteLine(path);
}

// Makes ZEMOT.DAT anew with the records kept by the zap; when a node has
// made it meanwhile, they go after its records.
void KeepDrops(const std::string& path, const std::string& kept) {
    bool created = false;
    if (platform::Status status = platform::CreateFileOnce(path, kept, created))
        FailOnFile(status.During("creating", path));
    if (created) return;
    platform::File file;
    if (platform::Status status = OpenOrCreateRecordFileLocked(file, path)) FailOnFile(status.During("opening", path));
    const uint64_t records = CountWholeRecords(file, kDropRecordSize);
    for (size_t at = 0; at < kept.size(); at += kDropRecordSize)
        WriteRecordAt(file, kDropRecordSize, records + at / kDropRecordSize,
                      reinterpret_cast<const unsigned char*>(kept.data() + at));
    CloseRecordFileLocked(file);
}

// The count and the mark of a record as its count word holds them.
uint16_t CountWord(const DropRecord& record) {
    const uint16_t count = std::min(record.count, kDropCountMask);
    return static_cast<uint16_t>(count | (record.noticePending ? kDropNoticePending : 0));
}

// ZEMOT.DAT as the run keeps it: opened once, locked for each step. A zap
// may erase the file or make it anew between two steps: once the lock is
// held, the name must still lead to the description, else the file the name
// leads to now is opened and locked instead (or the open fails). The run's
// claim on a notice stays with the description it was had on.
platform::Status LockDropData(const std::string& path, bool create) {
    KeptRecordFiles& kept = keptRecordFiles;
    platform::File& file = kept.dropData;
    if (file.IsOpen()) {
        if (platform::Status status = ::LockRange(file, kRecordFileLockOffset, kRecordFileLockLength))
            FailOnFile(status.During("locking", path));
        if (platform::NameStillOpensFile(file, path)) return platform::Succeeded();
        if (platform::Status status = ::UnlockRange(file, kRecordFileLockOffset, kRecordFileLockLength))
            FailOnFile(status.During("unlocking", path));
        if (kept.noticeClaimed && kept.noticeClaimOnDropData) {
            kept.noticeClaimFile = file;
            kept.noticeClaimOnDropData = false;
        } else if (platform::Status status = platform::CloseFile(file)) {
            FailOnFile(status.During("closing", path));
        }
        file = platform::File{};
    }
    return create ? OpenOrCreateRecordFileLocked(file, path) : OpenRecordFileLocked(file, path);
}

void UnlockDropData(const std::string& path) {
    if (platform::Status status = ::UnlockRange(keptRecordFiles.dropData, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", path));
}

// Under the records' lock: claims the notice of the record at `index` of the
// run's description of the file. False when another process holds the
// claim, when the run holds one already (one claim per run), or when the file
// system has no locks (no run could tell a claim then).
bool ClaimNotice(uint64_t index) {
    KeptRecordFiles& kept = keptRecordFiles;
    if (kept.noticeClaimed) return false;
    platform::File& file = kept.dropData;
    const platform::Status status = platform::TryLockRange(file, kNoticeClaimOffset + index, kClaimLength);
    if (status.ok()) {
        kept.noticeClaimed = true;
        kept.noticeClaimOnDropData = true;
        kept.noticeClaimIndex = index;
        return true;
    }
    if (!status.Is(platform::kDosLockViolation) && !status.Is(platform::kDosInvalidFunction))
        FailOnFile(status.During("locking", file.name));
    return false;
}

// Adds one to the count of the caller's record in the open, locked file; a
// record whose notice is pending and unclaimed is claimed by this run.
DropFound CountCallerAgain(platform::File& file, const std::string& callerName, const DropCounted& whenCounted) {
    unsigned char bytes[kDropRecordSize];
    std::optional<uint64_t> index = FindCallerRecord(file, callerName, bytes);
    if (!index) return {};
    DropRecord record = DecodeDropRecord(bytes);
    DropFound found{DropLook::Notified, record.count};
    if (record.count < kDropCountMask) ++record.count;
    if (record.noticePending && ClaimNotice(*index)) found.look = DropLook::Claimed;
    // Only the count word changes: the text fields keep their bytes.
    PutU16(bytes + kDropCountOffset, CountWord(record));
    WriteRecordAt(file, kDropRecordSize, *index, bytes);
    if (whenCounted) whenCounted(found.look);
    return found;
}

// A caller's line of the zap report: the name or handle padded to 50, then
// the count. It is posted as a message file, so the name is made text only,
// and a name that would open the line as a directive or a control line
// ("%TAll", "--- x") stands one column in, the blank taken from its padding,
// so that the count keeps its column.
std::string ZapReportLine(const std::string& name, uint16_t count) {
    const std::string shown = BlankControlBytes(name);
    const std::string line = PadRight(shown, kReportNameWidth) + Decimal(count);
    if (!OpensControlLine(line)) return line;
    return " " + PadRight(shown, kReportNameWidth - 1) + Decimal(count);
}

}  // namespace

void EncodeDropRecord(const DropRecord& record, unsigned char* bytes) {
    PutLengthText(bytes + kDropNameOffset, kDropTextCapacity, record.name);
    PutLengthText(bytes + kDropHandleOffset, kDropTextCapacity, record.handle);
    PutU16(bytes + kDropCountOffset, CountWord(record));
}

DropRecord DecodeDropRecord(const unsigned char* bytes) {
    DropRecord record;
    record.name = GetLengthText(bytes + kDropNameOffset, kDropTextCapacity);
    record.handle = GetLengthText(bytes + kDropHandleOffset, kDropTextCapacity);
    const uint16_t word = GetU16(bytes + kDropCountOffset);
    record.count = word & kDropCountMask;
    record.noticePending = (word & kDropNoticePending) != 0;
    return record;
}

std::string DropDataPath() { return programDir + "ZEMOT.DAT"; }
std::string ZapReportPath() { return programDir + "ZMTATA.$$$"; }

std::optional<uint16_t> FindDropRecord(const std::string& callerName) {
    const std::string path = DropDataPath();
    platform::File file;
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) {
        if (status.IsMissing()) return std::nullopt;
        FailOnFile(status.During("opening", path));
    }
    unsigned char bytes[kDropRecordSize];
    const bool found = FindCallerRecord(file, callerName, bytes).has_value();
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
    if (!found) return std::nullopt;
    return DecodeDropRecord(bytes).count;
}

DropFound CountDropAgain(const std::string& callerName, const DropCounted& whenCounted) {
    const std::string path = DropDataPath();
    if (platform::Status status = LockDropData(path, false)) {
        if (status.IsMissing()) return {};  // no drops since the last zap
        FailOnFile(status.During("opening", path));
    }
    const DropFound found = CountCallerAgain(keptRecordFiles.dropData, callerName, whenCounted);
    UnlockDropData(path);
    return found;
}

DropFound AddDropRecord(const std::string& callerName, bool noticeFollows, const DropCounted& whenCounted) {
    const std::string path = DropDataPath();
    DropRecord record;
    record.name = Cut(Trim(callerName), kDropTextCapacity);
    record.handle = Cut(Trim(callRecord.handle), kDropTextCapacity);
    record.count = 1;

    if (platform::Status status = LockDropData(path, true)) FailOnFile(status.During("opening", path));
    platform::File& file = keptRecordFiles.dropData;
    // Another node's run for the same caller may have added the record since
    // the caller was looked for: the drop is counted there.
    DropFound found = CountCallerAgain(file, callerName, whenCounted);
    if (found.look == DropLook::None) {
        // After the last whole record: a torn trailing part is written over.
        // The claim is had before the record is there, so that no other node
        // ever sees it marked and unclaimed while this run lives.
        const uint64_t index = CountWholeRecords(file, kDropRecordSize);
        record.noticePending = noticeFollows && ClaimNotice(index);
        if (record.noticePending) found.look = DropLook::Claimed;
        unsigned char bytes[kDropRecordSize];
        EncodeDropRecord(record, bytes);
        WriteRecordAt(file, kDropRecordSize, index, bytes);
        if (whenCounted) whenCounted(found.look);
    }
    UnlockDropData(path);
    return found;
}

bool ClaimPendingNotice(const std::string& callerName) {
    const std::string path = DropDataPath();
    if (platform::Status status = LockDropData(path, false)) {
        if (status.IsMissing()) return false;  // zapped: the notice went with the report
        FailOnFile(status.During("opening", path));
    }
    unsigned char bytes[kDropRecordSize];
    const std::optional<uint64_t> index = FindCallerRecord(keptRecordFiles.dropData, callerName, bytes);
    const bool claimed = index && DecodeDropRecord(bytes).noticePending && ClaimNotice(*index);
    UnlockDropData(path);
    return claimed;
}

void FinishDropNotice(const std::string& callerName) {
    KeptRecordFiles& kept = keptRecordFiles;
    if (!kept.noticeClaimed) return;
    const std::string path = DropDataPath();
    if (platform::Status status = LockDropData(path, false)) {
        if (!status.IsMissing()) FailOnFile(status.During("opening", path));
    } else {
        // A zap may have erased or made the file anew meanwhile: the record
        // claimed is then no longer there to clear.
        if (kept.noticeClaimOnDropData) {
            platform::File& file = kept.dropData;
            FindRecord(file, kDropRecordSize, kept.noticeClaimIndex, [&](uint64_t index, const unsigned char* bytes) {
                DropRecord record = DecodeDropRecord(bytes);
                if (record.noticePending && NamesMatch(record.name, callerName)) {
                    record.noticePending = false;
                    unsigned char cleared[kDropRecordSize];
                    std::copy(bytes, bytes + kDropRecordSize, cleared);
                    PutU16(cleared + kDropCountOffset, CountWord(record));
                    WriteRecordAt(file, kDropRecordSize, index, cleared);
                }
                return true;
            });
        }
        UnlockDropData(path);
    }
    ReleaseNoticeClaim();
}

void ReleaseNoticeClaim() {
    KeptRecordFiles& kept = keptRecordFiles;
    if (!kept.noticeClaimed) return;
    platform::File& holder = kept.noticeClaimOnDropData ? kept.dropData : kept.noticeClaimFile;
    // A claim that cannot be given back goes with the file's description at
    // the end of the run at the latest.
    platform::ReleaseLockRange(holder, kNoticeClaimOffset + kept.noticeClaimIndex, kClaimLength).Ignore();
    // The file as it was before a zap serves only the claim: closing it
    // gives the claim up with it.
    if (!kept.noticeClaimOnDropData) platform::CloseFile(kept.noticeClaimFile).Ignore();
    kept.noticeClaimed = false;
    kept.noticeClaimOnDropData = false;
}

bool WriteZapReport() {
    console::SetColor(console::kCyan);
    console::WriteLine(kStepMark + "Creating Sysop's Report....");
    // A report made before in this run is given up; its file was only read.
    platform::File& data = keptRecordFiles.zapTurn;
    if (data.IsOpen()) platform::CloseFile(data).Ignore();
    zapReport = ZapReport{};
    zapReport.asked = true;
    const std::string dataPath = DropDataPath();
    // The file held is the one the name stands for once the turn is had.
    if (platform::Status status = OpenFileLockedAt(data, dataPath, kZapTurnOffset)) {
        // A file that is there but cannot be read is no "no drops": the zap
        // would erase the drops unreported.
        if (!status.IsMissing()) FailOnFile(status.During("opening", dataPath));
        LogActivity("No drops to report to Sysop");
        console::WriteLine("!  No drops, no report.");
        return false;
    }
    // The drops as they stand at this moment are the ones reported; the file
    // stays open, with the turn but without the records' lock, so that the
    // zap can tell it again.
    if (platform::Status status = ::LockRange(data, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("locking", dataPath));
    FindRecord(data, kDropRecordSize, 0, [&](uint64_t, const unsigned char* bytes) {
        zapReport.records.push_back(DecodeDropRecord(bytes));
        return false;
    });
    if (platform::Status status = ::UnlockRange(data, kRecordFileLockOffset, kRecordFileLockLength))
        FailOnFile(status.During("unlocking", dataPath));
    const std::string reportPath = ZapReportPath();
    console::WriteLine(kStepMark + "Writing temp file: " + reportPath);
    platform::File report;
    if (platform::Status status = platform::OpenFile(report, reportPath, platform::OpenMode::Create))
        FailOnFile(status.During("creating", reportPath));
    std::string text = std::string(kReportTitle) + "\r\n" + std::string(kReportRuleWidth, '=') + "\r\n\r\n";
    for (const DropRecord& record : zapReport.records) {
        text += ZapReportLine(settings.useHandle && !record.handle.empty() ? record.handle : record.name,
                              record.count) +
                "\r\n";
    }
    if (platform::Status status = platform::WriteFile(report, text.data(), text.size())) FailOnFile(status);
    LogActivity("Created Sysop's Report");
    if (platform::Status status = platform::CloseFile(report)) FailOnFile(status);
    zapReport.written = true;
    return true;
}

void DeleteZapReport() {
    const std::string path = ZapReportPath();
    console::WriteLine(kStepMark + "Deleting temporary report file (" + path + ")");
    if (platform::EraseFile(path).ok()) {
        LogActivity(path + " deleted!");
        return;
    }
    ShowErrorAndLog("!  Error deleting " + path, "Error deleting " + path);
}

namespace {

// Whether a run holds the claim on the record at `index` of the open file:
// it is posting the record's notice now. Under the records' lock.
bool NoticeBeingPosted(platform::File& file, uint64_t index) {
    const platform::Status status = platform::TryLockRange(file, kNoticeClaimOffset + index, kClaimLength);
    if (status.Is(platform::kDosLockViolation)) return true;
    // The claim taken here goes with the file's description when it is closed.
    if (status && !status.Is(platform::kDosInvalidFunction)) FailOnFile(status.During("locking", file.name));
    return false;
}

}  // namespace

void ZapDropData() {
    const std::string path = DropDataPath();
    platform::File file;
    // What was reported goes; a drop recorded since the report was made (a
    // new caller, or a count raised) stays for the next report. Without
    // ZAPMSG every drop goes. The file reported goes even when it holds no
    // drops.
    std::string kept;
    bool removed = !zapReport.asked;
    uint64_t keptDrops = 0;
    // A record to keep whose notice another run is posting now is waited
    // for: that run clears the mark in this file, which the kept copy then
    // shows. Copied marked, it would give the caller the notice again.
    for (int attempt = 0;; ++attempt) {
        if (!OpenRecordFileLocked(file, path).ok()) {
            ShowNotDeleted(path);
            HaltRun();
        }
        if (!zapReport.asked) break;
        kept.clear();
        keptDrops = 0;
        bool posting = false;
        const bool same = zapReport.written && platform::NameStillOpensFile(keptRecordFiles.zapTurn, path);
        removed = same;
        FindRecord(file, kDropRecordSize, 0, [&](uint64_t index, const unsigned char* bytes) {
            DropRecord record = DecodeDropRecord(bytes);
            if (same && index < zapReport.records.size() && record.name == zapReport.records[index].name) {
                const uint16_t reported = zapReport.records[index].count;
                if (record.count <= reported) return false;
                record.count = static_cast<uint16_t>(record.count - reported);
            }
            // A run that does not finish within the locks' patience is not
            // waited for: its caller may get the notice twice, but not none.
            if (record.noticePending && attempt < kRetryCount && NoticeBeingPosted(file, index)) {
                posting = true;
                return true;
            }
            unsigned char keptBytes[kDropRecordSize];
            EncodeDropRecord(record, keptBytes);
            kept.append(reinterpret_cast<const char*>(keptBytes), sizeof keptBytes);
            keptDrops += record.count;
            return false;
        });
        if (!posting) break;
        CloseRecordFileLocked(file);
        platform::SleepMilliseconds(kLockRetryPauseMs);
    }
    platform::HoldEndingSignals();
    if (removed) {
        if (!platform::EraseFile(path).ok()) {
            CloseRecordFileLocked(file);
            ShowNotDeleted(path);
            HaltRun();
        }
        // What stays is a new file, never the one reported: another zap
        // that reported the same drops then erases none of these.
        if (!kept.empty()) KeepDrops(path, kept);
        LogActivity("Deleted " + path);
        console::SetColor(console::kLightCyan);
        console::Write("*  " + path + " ");
        console::SetColor(console::kLightRed);
        console::WriteLine("DELETED!");
    }
    CloseRecordFileLocked(file);
    platform::ReleaseEndingSignals();
    if (!kept.empty()) {
        console::SetColor(console::kLightCyan);
        console::WriteLine("?  Drops recorded during the zap kept in " + path + ": " + Decimal(keptDrops));
        LogActivity("Kept " + Decimal(keptDrops) + " drop(s) recorded during the zap");
    }
    if (removed) LogActivity(std::string(), kLogEmptyLine);
    // The next zap's turn; the file was only read.
    if (keptRecordFiles.zapTurn.IsOpen()) platform::CloseFile(keptRecordFiles.zapTurn).Ignore();
    HaltRun();
}
