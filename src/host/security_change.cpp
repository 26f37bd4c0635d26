#include "host/security_change.h"

#include "console/console.h"
#include "host/user_index.h"
#include "host/users_bbs.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

std::string SecurityIndexPath() { return settings.userMsgBase + "\\usersidx.bbs"; }

std::optional<uint32_t> FindUserIndexRecord(const std::string& name, bool* opened) {
    uint32_t recordsRead = 0;
    bool found = false;
    const bool canOpen = SearchUserIndex(SecurityIndexPath(), name, recordsRead, found) == 0;
    if (opened) *opened = canOpen;
    if (!canOpen) {
        ShowErrorAndLog("!  Error opening User Index - No Modification", "Error opening User Index - No Modification");
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    return recordsRead - 1;
}

SecurityChangeOutcome ChangeUserSecurity(const std::string& name) {
    bool opened = false;
    const std::optional<uint32_t> position = FindUserIndexRecord(name, &opened);
    if (!position) return {std::nullopt, opened};
    const std::string& path = settings.userFile;
    platform::File file;
    if (platform::OpenFile(file, path, platform::OpenMode::ReadWrite) != 0) {
        console::SetColor(console::kLightRed);
        console::WriteLine("! Error opening " + path);
        console::WriteLine("! Unable to Modify Security");
        LogActivity("Unable to modify security");
        LogActivity("Error: Opening " + path + " at DU60");
        console::SetColor(console::kCyan);
        return {position, false};
    }
    // The record must be there; then only its security word is written, so
    // that whatever the board writes into the rest of it meanwhile is kept.
    unsigned char record[users_bbs::kRecordSize];
    uint16_t error = platform::SeekFile(file, users_bbs::RecordOffset(*position));
    if (!error) error = platform::ReadExact(file, record, sizeof record);
    if (error) FailOnFile(error, "reading", path);
    unsigned char word[users_bbs::kSecuritySize];
    users_bbs::EncodeSecurityWord(settings.dropSec, word);
    error = platform::SeekFile(file, users_bbs::SecurityWordOffset(*position));
    if (!error) error = platform::WriteFile(file, word, sizeof word);
    // On the disk before the scan resets the drop count.
    if (!error) error = platform::FlushFile(file);
    if (error) FailOnFile(error, "writing", path);
    if (uint16_t closeError = platform::CloseFile(file)) FailOnFile(closeError, "closing", path);
    console::WriteLine("*  Security Modified!");
    return {position, true};
}
