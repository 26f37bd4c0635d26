#include "host/security_change.h"

#include "base/text.h"
#include "console/console.h"
#include "host/host_config.h"
#include "host/user_index.h"
#include "host/users_bbs.h"
#include "platform/dos_files.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

const char* const kIndexName = "\\usersidx.bbs";

bool UsersBaseIsHudson() { return !settings.userBaseType.empty() && settings.userBaseType[0] == 'H'; }

// The index search with the scan's own failure message.
std::optional<uint32_t> SearchSecurityIndex(const std::string& path, const std::string& name) {
    uint32_t recordsRead = 0;
    bool found = false;
    if (!SearchUserIndex(path, name, recordsRead, found).ok()) {
        ShowErrorAndLog("!  Error opening User Index - No Modification", "Error opening User Index - No Modification");
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    return recordsRead - 1;
}

// A level that the scan leaves as it is, in the style of the change's lines.
void ShowKept(const std::string& shown, const std::string& logged) {
    console::WriteLine("?  Security Not Modified: " + shown);
    LogActivity("Security not modified: " + logged);
}

}  // namespace

std::string SecurityIndexPath() {
    const std::string configured = settings.userMsgBase + kIndexName;
    if (UsersBaseIsHudson() || platform::FileExists(configured)) return configured;
    if (hostConfig.userIndexDir.empty() && !ReadUserIndexDir()) return configured;
    return UserIndexPath();
}

std::optional<uint32_t> FindUserIndexRecord(const std::string& name) {
    return SearchSecurityIndex(SecurityIndexPath(), name);
}

SecurityChangeOutcome ChangeUserSecurity(const std::string& name) {
    const std::string indexPath = SecurityIndexPath();
    const std::optional<uint32_t> position = SearchSecurityIndex(indexPath, name);
    if (!position) return {std::nullopt};
    const std::string& path = settings.userFile;
    platform::File file;
    if (!platform::OpenFile(file, path, platform::OpenMode::ReadWrite).ok()) {
        console::SetColor(console::kLightRed);
        console::WriteLine("! Error opening " + path);
        console::WriteLine("! Unable to Modify Security");
        LogActivity("Unable to modify security");
        LogActivity("Error: Opening " + path + " at DU60");
        console::SetColor(console::kCyan);
        return {position};
    }
    // The record must be there; then only its security word is written, so
    // that whatever the board writes into the rest of it meanwhile is kept.
    unsigned char record[users_bbs::kRecordSize];
    platform::Status status = platform::SeekFile(file, users_bbs::RecordOffset(*position));
    if (!status) status = platform::ReadExact(file, record, sizeof record);
    if (status) FailOnFile(status.During("reading", path));
    const uint16_t level = users_bbs::DecodeUserRecord(record).security;
    // The sysop is the user that SYSOPNAME finds, by name or handle.
    uint32_t sysopRecords = 0;
    bool sysopFound = false;
    // An index that cannot be opened finds no sysop: the level alone decides.
    SearchUserIndex(indexPath, settings.sysopName, sysopRecords, sysopFound).Ignore();
    const bool sysop = sysopFound && sysopRecords - 1 == *position;
    if (sysop || level <= settings.dropSec) {
        if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
        if (sysop) ShowKept("Sysop's Account", "sysop's account");
        else ShowKept("Level " + Decimal(level) + " Not Above " + Decimal(settings.dropSec),
                      "level " + Decimal(level) + " not above " + Decimal(settings.dropSec));
        return {position};
    }
    unsigned char word[users_bbs::kSecuritySize];
    users_bbs::EncodeSecurityWord(settings.dropSec, word);
    status = platform::SeekFile(file, users_bbs::SecurityWordOffset(*position));
    if (!status) status = platform::WriteFile(file, word, sizeof word);
    // On the disk before the scan resets the drop count.
    if (!status) status = platform::FlushFile(file);
    if (status) FailOnFile(status.During("writing", path));
    if (platform::Status status = platform::CloseFile(file)) FailOnFile(status);
    console::WriteLine("*  Security Modified!");
    return {position};
}
