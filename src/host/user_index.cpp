#include "host/user_index.h"

#include "console/console.h"
#include "msgbase/crc32.h"
#include "platform/dos_files.h"
#include "run/activity_log.h"
#include "run/run_end.h"
#include "run/run_state.h"
#include "run/text.h"

namespace {

// USERS.BBS: 1016-byte records; the language is one byte at offset 915.
constexpr size_t kUsersRecordSize = 1016;
constexpr size_t kUsersLanguageOffset = 915;

}  // namespace

uint32_t NameCrc(const std::string& name) { return TextCrc32(DosUpperCase(Trim(name))); }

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
