#include "msgbase/message_area.h"

MessageArea::~MessageArea() = default;

uint16_t MessageArea::CreateArea(uint16_t, uint16_t) { return 1; }
bool MessageArea::AreaExists() { return false; }
// The FTS-0001 kind takes no locks; nothing depends on these answers.
bool MessageArea::LockArea() { return true; }
bool MessageArea::UnlockArea() { return true; }

void MessageArea::SetDestAddress(const FidoAddress&) {}
void MessageArea::SetOrigAddress(const FidoAddress&) {}
void MessageArea::SetFromName(const std::string&) {}
void MessageArea::SetToName(const std::string&) {}
void MessageArea::SetSubject(const std::string&) {}
void MessageArea::SetCost(uint16_t) {}
void MessageArea::SetReplyTo(uint32_t) {}
void MessageArea::SetNextReply(uint32_t) {}
void MessageArea::SetDateText(const std::string&) {}
void MessageArea::SetTimeText(const std::string&) {}
void MessageArea::SetLocalAttr(bool) {}
void MessageArea::SetReceivedAttr(bool) {}
void MessageArea::SetPrivateAttr(bool) {}
void MessageArea::SetCrashAttr(bool) {}
void MessageArea::SetKillSentAttr(bool) {}
void MessageArea::SetSentAttr(bool) {}
void MessageArea::SetFileAttachAttr(bool) {}
void MessageArea::SetReceiptRequestAttr(bool) {}
void MessageArea::SetAuditRequestAttr(bool) {}
void MessageArea::SetIsReceiptAttr(bool) {}
void MessageArea::SetFileRequestAttr(bool) {}

void MessageArea::WriteText(const std::string& text) {
    for (char c : text) WriteChar(c);
}
void MessageArea::WriteChar(char) {}
void MessageArea::WriteLine(const std::string& text) {
    WriteText(text);
    WriteChar('\r');
}
// A control line becomes an ordinary line of the text, mark included.
void MessageArea::WriteKludge(const std::string& text) { WriteLine(text); }
uint16_t MessageArea::SaveMessage() { return 1; }
char MessageArea::ReadChar() { return '\0'; }
bool MessageArea::TextEnded() { return true; }
std::string MessageArea::ReadLine(int) { return std::string(); }
std::string MessageArea::ReadTextLine(int maxLength) {
    std::string line = ReadLine(maxLength);
    while (!line.empty() && line[0] == '\x01' && !TextEnded()) line = ReadLine(maxLength);
    return line;
}
bool MessageArea::LineWasWrapped() { return false; }

std::string MessageArea::GetFromName() { return std::string(); }
std::string MessageArea::GetToName() { return std::string(); }
std::string MessageArea::GetSubject() { return std::string(); }
uint16_t MessageArea::GetCost() { return 0; }
std::string MessageArea::GetDateText() { return std::string(); }
std::string MessageArea::GetTimeText() { return std::string(); }
uint32_t MessageArea::GetReplyTo() { return 0; }
uint32_t MessageArea::GetNextReply() { return 0; }
uint32_t MessageArea::GetReplyNext() { return 0; }
void MessageArea::SetReplyNext(uint32_t) {}
uint32_t MessageArea::GetMessageNumber() { return 0; }
FidoAddress MessageArea::GetOrigAddress() { return FidoAddress{}; }
FidoAddress MessageArea::GetDestAddress() { return FidoAddress{}; }
bool MessageArea::IsLocal() { return false; }
bool MessageArea::IsCrash() { return false; }
bool MessageArea::IsKillSent() { return false; }
bool MessageArea::IsSent() { return false; }
bool MessageArea::IsFileAttach() { return false; }
bool MessageArea::IsReceiptRequest() { return false; }
bool MessageArea::IsAuditRequest() { return false; }
bool MessageArea::IsReceipt() { return false; }
bool MessageArea::IsFileRequest() { return false; }
bool MessageArea::IsReceived() { return false; }
bool MessageArea::IsPrivate() { return false; }
bool MessageArea::IsDeleted() { return false; }
bool MessageArea::GetAuxFlag() { return false; }

uint32_t MessageArea::GetCurrentNumber() { return 0; }
void MessageArea::SetCurrentNumber(uint32_t) {}
uint16_t MessageArea::ReadHeader() { return 1; }
void MessageArea::BeginTextRead() {}
void MessageArea::BeginMessage() {}
void MessageArea::SeekFrom(uint32_t) {}
void MessageArea::SeekNext() {}
void MessageArea::SeekPrevious() {}
bool MessageArea::SeekFound() { return false; }
void MessageArea::SeekFirstForUser(const std::string&, const std::string&) {}
void MessageArea::SeekNextForUser() {}
bool MessageArea::UserMessageFound() { return false; }
uint32_t MessageArea::GetHighNumber() { return 0; }
void MessageArea::SetMessageKind(MessageKind) {}
uint16_t MessageArea::GetBoardNumber() { return 0; }
uint16_t MessageArea::RewriteHeader() { return 1; }
uint16_t MessageArea::DeleteMessage() { return 1; }
void MessageArea::SetAuxFlag(bool) {}
uint32_t MessageArea::GetActiveCount() { return 0; }
uint32_t MessageArea::GetLastRead(uint32_t) { return 0; }
void MessageArea::SetLastRead(uint32_t, uint32_t) {}
uint32_t MessageArea::GetMessageId() { return GetMessageNumber(); }
uint32_t MessageArea::GetTextPosition() { return 0; }
void MessageArea::SetTextPosition(uint32_t) {}
uint32_t MessageArea::GetHighestActive() {
    SeekFrom(GetHighNumber());
    if (!SeekFound()) SeekPrevious();
    return SeekFound() ? GetMessageNumber() : 0;
}
