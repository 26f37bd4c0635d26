#include "host/user_index.h"

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "console/console.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

// USERS.BBS: 1016-byte records; the language is one byte at offset 915.
constexpr size_t kUsersRecordSize = 1016;
constexpr size_t kUsersLanguageOffset = 915;

constexpr size_t kIndexRecordsPerRead = 512;

}  // namespace

std::string UserIndexPath() { return hostConfig.userIndexDir + "\\usersidx.bbs"; }

namespace usersidx {

Record DecodeRecord(const unsigned char* in) {
    Record record;
    record.nameCrc = GetU32(in + kNameCrc);
    record.handleCrc = GetU32(in + kHandleCrc);
    return record;
}

}  // namespace usersidx

uint32_t NameCrc(const std::string& name) { return TextCrc32(DosUpperCase(Trim(name))); }

bool FindUserInIndex(const std::string& name) {
    callRecord.userRecordNumber = 0;
    const std::string path = UserIndexPath();
    platform::File file;
    if (platform::OpenFile(file, path, platform::OpenMode::ReadWrite) != 0) {
        ShowErrorAndLog("!  Error opening User Index - No Validation", "Error opening User Index - No Validation");
        return false;
    }
    const uint32_t key = NameCrc(name);
    unsigned char block[usersidx::kRecordSize * kIndexRecordsPerRead];
    bool found = false;
    for (;;) {
        size_t got = 0;
        if (uint16_t error = platform::ReadFile(file, block, sizeof block, got)) FailOnFile(error, "reading", path);
        // A trailing part of a record is no record.
        const size_t records = got / usersidx::kRecordSize;
        for (size_t i = 0; i < records && !found; ++i) {
            const usersidx::Record record = usersidx::DecodeRecord(block + i * usersidx::kRecordSize);
            ++callRecord.userRecordNumber;
            found = record.nameCrc == key || record.handleCrc == key;
        }
        if (found || got < sizeof block) break;
    }
    if (uint16_t error = platform::CloseFile(file)) FailOnFile(error, "closing", path);
    callRecord.validUser = found;
    return found;
}

void GetUserLanguage(uint32_t position) {
    console::WriteLine(kStepMark + "Getting user language number...");
    platform::File file;
    if (platform::OpenFile(file, settings.userFile, platform::OpenMode::ReadWrite) != 0) {
        callRecord.languageNumber = "-1";
        return;
    }
    unsigned char record[kUsersRecordSize];
    uint16_t error = platform::SeekFile(file, static_cast<uint64_t>(position) * kUsersRecordSize);
    if (!error) error = platform::ReadExact(file, record, sizeof record);
    if (error) FailOnFile(error, "reading", settings.userFile);
    platform::CloseFile(file);
    callRecord.languageNumber = std::to_string(record[kUsersLanguageOffset]);
}
