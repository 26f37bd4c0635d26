// ZEMOT.DAT: the callers who dropped carrier since the last zap, and the zap
// with its report to the sysop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One record of ZEMOT.DAT, 74 bytes: name and handle as a length byte and up
// to 35 characters each, then the count.
constexpr size_t kDropRecordSize = 74;
constexpr size_t kDropNameOffset = 0;
constexpr size_t kDropHandleOffset = 36;
constexpr size_t kDropCountOffset = 72;
constexpr size_t kDropTextCapacity = 35;

struct DropRecord {
    std::string name;
    std::string handle;
    uint16_t count = 0;
};

void EncodeDropRecord(const DropRecord& record, unsigned char* bytes);
DropRecord DecodeDropRecord(const unsigned char* bytes);

std::string DropDataPath();    // ProgramDir + "ZEMOT.DAT"
std::string ZapReportPath();   // ProgramDir + "ZMTATA.$$$"

// The count of the caller's record, when ZEMOT.DAT holds one. Names match
// trimmed and upper-cased.
std::optional<uint16_t> FindDropRecord(const std::string& callerName);
// Under the file's lock, one step: adds one to the count of the caller's
// record and returns the count it had; nothing without a record.
std::optional<uint16_t> CountDropAgain(const std::string& callerName);
// Under the file's lock, one step: appends the caller with the handle of
// CallRecord and count 1, unless another node recorded the caller since the
// last look; then that record is counted again and the count it had returned.
std::optional<uint16_t> AddDropRecord(const std::string& callerName);

// True when a report file was written.
bool WriteZapReport();
void DeleteZapReport();
// Erases ZEMOT.DAT and ends the run through HaltRun.
[[noreturn]] void ZapDropData();
