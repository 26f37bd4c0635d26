// ZEMOT.DAT: the callers who dropped carrier since the last zap, and the zap
// with its report to the sysop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

// One record of ZEMOT.DAT, 74 bytes: name and handle as a length byte and up
// to 35 characters each, then the count.
constexpr size_t kDropRecordSize = 74;
constexpr size_t kDropNameOffset = 0;
constexpr size_t kDropHandleOffset = 36;
constexpr size_t kDropCountOffset = 72;
constexpr size_t kDropTextCapacity = 35;

// The count word's high bit marks a record whose notice is still to be
// posted; the other bits hold the drops, which stop at their highest value.
constexpr uint16_t kDropNoticePending = 0x8000;
constexpr uint16_t kDropCountMask = 0x7FFF;

struct DropRecord {
    std::string name;
    std::string handle;
    uint16_t count = 0;
    bool noticePending = false;
};

void EncodeDropRecord(const DropRecord& record, unsigned char* bytes);
DropRecord DecodeDropRecord(const unsigned char* bytes);

std::string DropDataPath();    // ProgramDir + "ZEMOT.DAT"
std::string ZapReportPath();   // ProgramDir + "ZMTATA.$$$"

// The count of the caller's record, when ZEMOT.DAT holds one. Names match
// trimmed and upper-cased.
std::optional<uint16_t> FindDropRecord(const std::string& callerName);

// What a look for the caller's record found, with the count it had.
enum class DropLook {
    None,      // no record (after AddDropRecord: appended, no notice claimed)
    Notified,  // the caller was notified, or another node is posting it now
    Claimed,   // this run holds the claim to post the caller's notice
};
struct DropFound {
    DropLook look = DropLook::None;
    uint16_t stored = 0;
};

// `whenCounted`, when given, is told under the file's lock, right after the
// count reached the file, how the drop was counted: so that a run can note
// the step as done before another can count the same call.
using DropCounted = std::function<void(DropLook)>;

// Under the file's lock, one step: adds one to the count of the caller's
// record. A record whose notice is still pending and unclaimed is claimed.
DropFound CountDropAgain(const std::string& callerName, const DropCounted& whenCounted = {});
// Under the file's lock, one step: appends the caller with the handle of
// CallRecord and count 1, marked and claimed when `noticeFollows`, unless
// another node recorded the caller since the last look; that record is then
// counted again as by CountDropAgain.
DropFound AddDropRecord(const std::string& callerName, bool noticeFollows, const DropCounted& whenCounted = {});
// Under the file's lock: claims the caller's pending notice, when the record
// is still marked and no other run holds the claim; nothing is counted.
bool ClaimPendingNotice(const std::string& callerName);
// After the notice is saved: clears the mark of the claimed record and gives
// up the claim. Nothing without a claim.
void FinishDropNotice(const std::string& callerName);
// After a notice that was not saved: gives up the claim, the record stays
// marked for a later run to post it.
void ReleaseNoticeClaim();

// True when a report file was written.
bool WriteZapReport();
void DeleteZapReport();
// Erases ZEMOT.DAT and ends the run through HaltRun.
[[noreturn]] void ZapDropData();
