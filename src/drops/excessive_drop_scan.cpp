#include "drops/excessive_drop_scan.h"

#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "console/console.h"
#include "drops/shared_record_file.h"
#include "drops/user_drop_file.h"
#include "host/security_change.h"
#include "notices/sysop_reports.h"
#include "notices/user_notices.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/run_state.h"

namespace {

// A caller over the limit as the scan found it.
struct Candidate {
    uint64_t index = 0;
    std::string storedName;  // as stored, for finding the record again
    uint16_t drops = 0;
};

// The callers over the limit, read under the lock in one pass. The lock is
// not kept while they are treated: a posting may wait for a base's lock, and
// the other nodes go on counting drops meanwhile.
bool FindCandidates(std::vector<Candidate>& candidates) {
    const std::string path = UserDropFilePath();
    platform::File file;
    if (platform::Status status = OpenRecordFileLocked(file, path)) {
        ReportUserFileOpenFailure(status, "DU79", "SCAN");
        return false;
    }
    const uint64_t records = CountWholeRecords(file, kUserDropRecordSize);
    if (records > 0) {
        FindRecord(file, kUserDropRecordSize, kFirstUserDropIndex, [&](uint64_t index, const unsigned char* bytes) {
            const UserDropRecord record = DecodeUserDropRecord(bytes);
            if (record.drops > settings.maxDrops) candidates.push_back({index, record.name, record.drops});
            return false;
        });
    }
    CloseRecordFileLocked(file);
    if (records == 0) {
        console::SetColor(console::kLightRed);
        console::WriteLine("*  No Users in file....");
        console::SetColor(console::kCyan);
        return false;
    }
    return true;
}

// Takes the treated drops off the caller's count, with the record read again
// under the lock: drops that other nodes counted meanwhile stay, for this
// caller and for every other. When the record has moved (a purge), it is
// found again by its name.
void ResetDrops(const Candidate& candidate) {
    const std::string path = UserDropFilePath();
    platform::File file;
    if (platform::Status status = OpenRecordFileLocked(file, path)) {
        ReportUserFileOpenFailure(status, "DU79", "SCAN");
        return;
    }
    unsigned char bytes[kUserDropRecordSize];
    std::optional<uint64_t> at;
    auto sameCaller = [&](uint64_t index, const unsigned char* record) {
        if (GetLengthText(record + kUserDropNameOffset, kUserDropNameCapacity) != candidate.storedName) return false;
        std::copy(record, record + kUserDropRecordSize, bytes);
        at = index;
        return true;
    };
    const uint64_t records = CountWholeRecords(file, kUserDropRecordSize);
    if (candidate.index < records)
        FindRecord(file, kUserDropRecordSize, candidate.index, [&](uint64_t index, const unsigned char* record) {
            sameCaller(index, record);
            return true;  // the record at the index only
        });
    if (!at) FindRecord(file, kUserDropRecordSize, kFirstUserDropIndex, sameCaller);
    if (at) {
        const uint16_t now = GetU16(bytes + kUserDropDropsOffset);
        PutU16(bytes + kUserDropDropsOffset, now > candidate.drops ? static_cast<uint16_t>(now - candidate.drops) : 0);
        WriteRecordAt(file, kUserDropRecordSize, *at, bytes);
    }
    CloseRecordFileLocked(file);
}

void TreatCaller(const Candidate& candidate) {
    const std::string name = TrimRightBlanks(candidate.storedName);
    console::SetColor(console::kLightGreen);
    console::WriteLineWithName("!  Dropping Security of: ", name);
    console::WriteLine("!  Has Dropped " + Decimal(candidate.drops) + " times");
    console::SetColor(console::kCyan);
    LogActivity("Security Drop: " + name + " - Drops: " + Decimal(candidate.drops));
    callRecord.callerName = name;
    dropsAtSecurityDrop = candidate.drops;
    const SecurityChangeOutcome change = ChangeUserSecurity(name);
    // Ends the run when no notice template can be found: the report is not
    // sent and the count not reset, so the next scan treats the caller again.
    const bool noticeSaved = PostSecurityDropNotice(change.position);
    // Without a DROP.RPT the sysop asks for no report.
    const bool reported = PostSecurityDropReport(name) || !platform::FileExists(SecurityDropReportPath());
    // A notice or report that was not saved (each reported above) keeps the
    // count, so that the next scan treats the caller again. A level that
    // could not be changed does not: the scan would only post both again.
    if (noticeSaved && reported) {
        console::WriteLine("*  Resetting Drops to Zero...");
        ResetDrops(candidate);
    }
    console::SetColor(console::kCyan);
}

}  // namespace

void ScanExcessiveDrops() {
    if (!platform::FileExists(UserDropFilePath())) CreateUserDropFile();
    console::WriteLine(kStepMark + "Scanning for Excessive Drops: > " + Decimal(settings.maxDrops));
    LogActivity("Drop Scan Initiated");
    std::vector<Candidate> candidates;
    if (!FindCandidates(candidates)) return;
    for (const Candidate& candidate : candidates) TreatCaller(candidate);
    if (candidates.empty()) {
        console::WriteLine(kStepMark + "No Excessive Drops...");
        LogActivity("No Excessive Drops");
    }
}
