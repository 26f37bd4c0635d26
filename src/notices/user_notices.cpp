#include "notices/user_notices.h"

#include <string>

#include "base/dos_path.h"
#include "base/text.h"
#include "console/console.h"
#include "host/user_index.h"
#include "notices/message_file.h"
#include "notices/templates.h"
#include "runtime/activity_log.h"
#include "runtime/run_state.h"

namespace {

// Without a USERS.BBS record the user's language is unknown: the default
// template serves, so that one missing record cannot stop every later scan.
const std::string kDefaultLanguage = "0";

struct Notice {
    const char* stem;
    std::string subject;
    const char* consoleLead;
    const char* logLead;
    const char* languageErrorSuffix;
};

// Posts the notice to the caller of CallRecord, whose language number is set;
// true when it was saved.
bool PostNotice(const Notice& notice, const std::function<void()>& onSaved = {}) {
    platform::File opened;
    const std::string templatePath =
        LocateTemplate(notice.stem, callRecord.languageNumber, notice.languageErrorSuffix, &opened);
    const std::string areaId = UsersAreaId();
    const std::string sender = NoticeSender();
    const std::string shownPath = PathInCapitals(templatePath);
    console::WriteLine(kStepMark + "Using message file: " + shownPath);
    console::WriteLineWithName(kStepMark + notice.consoleLead, callRecord.callerName);
    LogActivity(notice.logLead + callRecord.callerName);
    LogActivity("Used Msg File: " + shownPath);
    // The name that the caller chose goes into the header and the text as
    // text only.
    const std::string toName = BlankControlBytes(callRecord.callerName);
    if (opened.IsOpen()) return PostOpenedMessageFile(sender, notice.subject, toName, areaId, opened, onSaved);
    return PostMessageFile(sender, notice.subject, toName, areaId, templatePath, onSaved);
}

}  // namespace

std::string MessageBaseAreaId(const std::string& baseType, const std::string& board, const std::string& base) {
    if (baseType.empty() || baseType[0] != 'H') return baseType + base;
    // The Hudson kind reads the board from the first three characters: a
    // board of one or two digits is that board, as if written "001".
    std::string boardText = board;
    const bool digits = !board.empty() && board.find_first_not_of("0123456789") == std::string::npos;
    if (digits && board.size() < 3) boardText = std::string(3 - board.size(), '0') + board;
    return baseType + boardText + base;
}

std::string UsersAreaId() {
    return MessageBaseAreaId(settings.userBaseType, settings.userBoard, settings.userMsgBase);
}

std::string NoticeSender() { return settings.usePrgName ? std::string("ZEMOT 1.05") : settings.sysopName; }

void PostCarrierDropNotice(const std::function<void()>& onSaved) {
    GetUserLanguage(static_cast<uint32_t>(callRecord.userRecordNumber) - 1);
    PostNotice({"ZMTMSG", settings.messageSubject, "Posting Carrier Drop Notice message to ",
                "Posted Carrier Drop Notice message to ", "SM106"},
               onSaved);
}

bool PostSecurityDropNotice(std::optional<uint32_t> userRecordPosition) {
    if (userRecordPosition) GetUserLanguage(*userRecordPosition);
    else callRecord.languageNumber = kDefaultLanguage;
    return PostNotice({"SECDOWN", "Your System Access", "Posting Security Drop message to ",
                       "Posted Security Drop message to ", "SM45"});
}
