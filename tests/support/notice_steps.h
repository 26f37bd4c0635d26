// The parts of one notice as the posting code fills them in, in its order,
// so that tests and benchmarks of the kinds draft them the same way: kind and
// (for netmail) addresses, the MSGID line, the text, the header, the PID line.
#pragma once

#include <string>

#include "msgbase/message_area.h"
#include "support/message_draft.h"

struct NoticeSteps {
    MessageKind kind = kLocalMessage;
    FidoAddress orig, dest;  // set for netmail only
    std::string msgIdLine = "\x01MSGID: 2:250/3 1a2b3c4d";
    std::string from = "Sysop", to = "John Doe", subject = "Carrier drop";
    std::string date = "12-31-99", time = "23:59:30";
};

inline void StartNotice(MessageArea& area, const NoticeSteps& steps) {
    DraftOf(area).BeginMessage();
    DraftOf(area).SetMessageKind(steps.kind);
    if (steps.kind == kNetmailMessage) {
        DraftOf(area).SetOrigAddress(steps.orig);
        DraftOf(area).SetDestAddress(steps.dest);
    }
    DraftOf(area).WriteLine(steps.msgIdLine);
}

inline void FinishNotice(MessageArea& area, const NoticeSteps& steps) {
    DraftOf(area).SetFromName(steps.from);
    DraftOf(area).SetToName(steps.to);
    DraftOf(area).SetSubject(steps.subject);
    DraftOf(area).SetPrivateAttr(true);
    DraftOf(area).SetDateText(steps.date);
    DraftOf(area).SetTimeText(steps.time);
    DraftOf(area).SetLocalAttr(true);
    DraftOf(area).WriteKludge("\x01PID: ZEMOT 1.05");
}
