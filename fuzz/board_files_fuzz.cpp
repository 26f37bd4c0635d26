// The board's user files as the lookups of a call read them: USERSIDX.BBS,
// LASTCALL.BBS and USERS.BBS. The first byte picks the file made of the
// rest of the input; the other two are whole and know the caller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "host/last_call.h"
#include "host/user_index.h"
#include "memory_files.h"
#include "runtime/run_state.h"

namespace {

const char* const kIndex = "C:\\MSGBASE\\usersidx.bbs";
const char* const kLastCall = "C:\\RA\\LASTCALL.BBS";
const char* const kUsers = "C:\\MSGBASE\\USERS.BBS";

std::string index, lastCall, users;

std::string LengthText(const std::string& text, size_t capacity) {
    std::string field(capacity + 1, '\0');
    field[0] = static_cast<char>(text.size());
    field.replace(1, text.size(), text);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceConsole();
    fuzzing::CatchProcessEnds();
    fuzzing::ServeMemoryFiles();
    for (const char* name : {"Mary Smith", "John Doe"}) {
        unsigned char entry[8] = {};
        PutU32(entry, NameCrc(name));
        index.append(reinterpret_cast<const char*>(entry), sizeof entry);
        std::string call(118, '\0');
        call.replace(1, 36, LengthText(name, 35));
        call.replace(37, 36, LengthText("Handle", 35));
        lastCall += call;
        std::string user(1016, '\0');
        user.replace(0, 36, LengthText(name, 35));
        user[915] = 2;
        users += user;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto& files = fuzzing::FreshMemoryFiles();
    files[kIndex] = data[0] % 3 == 0 ? bytes : index;
    files[kLastCall] = data[0] % 3 == 1 ? bytes : lastCall;
    files[kUsers] = data[0] % 3 == 2 ? bytes : users;

    ResetRunState();
    runSwitches.noActivityLog = true;
    hostConfig.systemDir = "C:\\RA\\";
    hostConfig.userIndexDir = "C:\\MSGBASE";
    settings.userFile = kUsers;
    try {
        const bool found = FindUserInIndex("John Doe");
        FindHandle("John Doe");
        fuzzing::Require(callRecord.handle.size() <= 35, "handle of 35");
        if (found) GetUserLanguage(callRecord.userRecordNumber);
        fuzzing::Require(callRecord.languageNumber.size() <= 4, "language number");
    } catch (const fuzzing::ProcessEnded&) {
    }
    return 0;
}
