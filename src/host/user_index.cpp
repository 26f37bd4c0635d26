/*
 * Searches the board's user index by CRC and reads a user's language from the user file.
 * LookUpUserInIndex wraps SearchUserIndex, keeps the last search in the global userIndexSearch and
 * copies its outcome into callRecord; FindUserInIndex reduces that to yes or no. Positions in the
 * index and in the user file correspond, which is what lets a found record lead to the user's
 * data.
 */
#include "host/user_index.h"

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "console/console.h"
#include "host/users_bbs.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

// 512 records of 8 bytes make a block of 4096 bytes, held on the stack during a search.
constexpr size_t kIndexRecordsPerRead = 512;
// The key of the empty text (the CRC's preset alone), which a user without a
// handle has for one.
constexpr uint32_t kEmptyNameCrc = 0xFFFFFFFFu;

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

platform::Status SearchUserIndex(const std::string& path, const std::string& name, uint32_t& recordsRead, bool& found) {
    recordsRead = 0;
    found = false;
    platform::File file;
    // Opened before the name is looked at, so a missing index is returned as an error even for an
    // empty name.
    if (platform::Status status = platform::OpenFile(file, path, platform::OpenMode::ReadWrite)) return status;
    const uint32_t key = NameCrc(name);
    // An empty name is nobody, and the empty handle of a user without one is
    // no handle.
    if (key == kEmptyNameCrc) {
        if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
        return platform::Succeeded();
    }
    unsigned char block[usersidx::kRecordSize * kIndexRecordsPerRead];
    for (;;) {
        size_t got = 0;
        if (platform::Status status = platform::ReadFile(file, block, sizeof block, got)) FailOnFile(status);
        // A trailing part of a record is no record.
        const size_t records = got / usersidx::kRecordSize;
        for (size_t i = 0; i < records && !found; ++i) {
            const usersidx::Record record = usersidx::DecodeRecord(block + i * usersidx::kRecordSize);
            // Counted before the comparison, so a match in the third record leaves 3; a caller
            // that needs the 0-based position subtracts 1. The first match wins.
            ++recordsRead;
            found = record.nameCrc == key || record.handleCrc == key;
        }
        // A read shorter than the block is the end of the file. An index of exactly 512 records
        // takes a second read, which gets nothing.
        if (found || got < sizeof block) break;
    }
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
    return platform::Succeeded();
}

std::optional<bool> LookUpUserInIndex(const std::string& name) {
    // Cleared first, so a failed look-up leaves 0 here and not the number of an earlier user.
    callRecord.userRecordNumber = 0;
    const std::string path = UserIndexPath();
    UserIndexSearch& search = userIndexSearch;
    // The same name and path are answered from the last search without reading the file again, so
    // a change made to the index in between is not seen. A failed open is remembered in the same
    // way and not retried.
    if (!search.made || search.path != path || search.name != name) {
        search = UserIndexSearch{true, path, name, platform::Succeeded()};
        search.openError = SearchUserIndex(path, name, search.recordsRead, search.found);
    }
    // Each look-up tells what it found, the failure to open the index included.
    if (search.openError) {
        ShowErrorAndLog("!  Error opening User Index - No Validation", "Error opening User Index - No Validation");
        return std::nullopt;
    }
    callRecord.userRecordNumber = static_cast<uint16_t>(search.recordsRead);
    callRecord.validUser = search.found;
    return search.found;
}

// An index that cannot be opened counts as not found here; use LookUpUserInIndex where the two
// must be told apart.
bool FindUserInIndex(const std::string& name) { return LookUpUserInIndex(name).value_or(false); }

// The position counts from 0, unlike the userRecordNumber that a look-up sets: position 2 starts
// at byte 2032.
void GetUserLanguage(uint32_t position) {
    console::WriteLine(kStepMark + "Getting user language number...");
    platform::File file;
    if (!platform::OpenFile(file, settings.userFile, platform::OpenMode::ReadWrite).ok()) {
        callRecord.languageNumber = "-1";
        return;
    }
    unsigned char record[users_bbs::kRecordSize];
    platform::Status status = platform::SeekFile(file, users_bbs::RecordOffset(position));
    // Read only if the seek worked, so the status keeps the first failure of the two.
    if (!status) status = platform::ReadExact(file, record, sizeof record);
    if (status) FailOnFile(status.During("reading", settings.userFile));
    platform::CloseFile(file).Ignore();  // read only, and read whole
    callRecord.languageNumber = std::to_string(users_bbs::DecodeUserRecord(record).language);
}
