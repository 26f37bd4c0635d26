#include "host/user_index.h"

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "console/console.h"
#include "host/users_bbs.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_end.h"
#include "runtime/run_state.h"

namespace {

// USERSIDX.BBS: 8-byte records, the CRC of the name, then that of the handle.
constexpr size_t kIndexRecordSize = 8;
constexpr size_t kIndexNameCrcOffset = 0;
constexpr size_t kIndexHandleCrcOffset = 4;
constexpr size_t kIndexRecordsPerRead = 512;

// LASTCALL.BBS: 118-byte records, newest last.
constexpr size_t kLastCallRecordSize = 118;
constexpr size_t kLastCallNameOffset = 1;
constexpr size_t kLastCallHandleOffset = 37;
constexpr size_t kLastCallTextCapacity = 35;
constexpr uint64_t kLastCallsLookedAt = 4;

std::string UserIndexPath() { return hostConfig.userIndexDir + "\\usersidx.bbs"; }
std::string LastCallPath() { return hostConfig.systemDir + "LASTCALL.BBS"; }

[[noreturn]] void HaltWithoutLastCall() {
    console::SetColor(console::kLightRed);
    console::WriteLine("Cannot find LASTCALL.BBS (required for handle verification)");
    console::SetColor(console::kYellow);
    console::WriteLine("Please check your RA environment setting...");
    console::WriteLine("It should be pointing to the RA \"SYSTEM\" directory!");
    HaltRun();
}

}  // namespace

uint32_t NameCrc(const std::string& name) { return TextCrc32(DosUpperCase(Trim(name))); }

uint16_t SearchUserIndex(const std::string& path, const std::string& name, uint32_t& recordsRead, bool& found) {
    recordsRead = 0;
    found = false;
    platform::File file;
    if (uint16_t error = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return error;
    const uint32_t key = NameCrc(name);
    unsigned char block[kIndexRecordSize * kIndexRecordsPerRead];
    for (;;) {
        size_t got = 0;
        if (uint16_t error = platform::ReadFile(file, block, sizeof block, got)) FailOnFile(error, "reading", path);
        // A trailing part of a record is no record.
        const size_t records = got / kIndexRecordSize;
        for (size_t i = 0; i < records && !found; ++i) {
            const unsigned char* record = block + i * kIndexRecordSize;
            ++recordsRead;
            found = GetU32(record + kIndexNameCrcOffset) == key || GetU32(record + kIndexHandleCrcOffset) == key;
        }
        if (found || got < sizeof block) break;
    }
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
    return 0;
}

bool FindUserInIndex(const std::string& name) {
    callRecord.userRecordNumber = 0;
    uint32_t recordsRead = 0;
    bool found = false;
    if (SearchUserIndex(UserIndexPath(), name, recordsRead, found) != 0) {
        ShowErrorAndLog("!  Error opening User Index - No Validation", "Error opening User Index - No Validation");
        return false;
    }
    callRecord.userRecordNumber = static_cast<uint16_t>(recordsRead);
    callRecord.validUser = found;
    return found;
}

void FindHandle(const std::string& callerName) {
    const std::string path = LastCallPath();
    platform::File file;
    if (platform::OpenFile(file, path, platform::OpenMode::ReadWrite) != 0) HaltWithoutLastCall();
    uint64_t size = 0;
    if (uint16_t error = platform::FileSize(file, size)) FailOnFile(error, "reading", path);
    const uint64_t records = size / kLastCallRecordSize;
    const std::string wanted = TrimBlanks(callerName);
    for (uint64_t index = records; index > 0 && records - index < kLastCallsLookedAt; --index) {
        unsigned char record[kLastCallRecordSize];
        uint16_t error = platform::SeekFile(file, (index - 1) * kLastCallRecordSize);
        if (!error) error = platform::ReadExact(file, record, sizeof record);
        if (error) FailOnFile(error, "reading", path);
        if (TrimBlanks(GetLengthText(record + kLastCallNameOffset, kLastCallTextCapacity)) == wanted) {
            callRecord.handle = GetLengthText(record + kLastCallHandleOffset, kLastCallTextCapacity);
            break;
        }
    }
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
}

void GetUserLanguage(uint32_t position) {
    console::WriteLine(kStepMark + "Getting user language number...");
    platform::File file;
    if (platform::OpenFile(file, settings.userFile, platform::OpenMode::ReadWrite) != 0) {
        callRecord.languageNumber = "-1";
        return;
    }
    unsigned char record[users_bbs::kRecordSize];
    uint16_t error = platform::SeekFile(file, users_bbs::RecordOffset(position));
    if (!error) error = platform::ReadExact(file, record, sizeof record);
    if (error) FailOnFile(error, "reading", settings.userFile);
    platform::CloseFile(file);
    callRecord.languageNumber = std::to_string(users_bbs::DecodeUserRecord(record).language);
}
