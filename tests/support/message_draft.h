// The message to be saved, built one part at a time in the order of the
// posting code's steps, so that the tests and benchmarks of the kinds read as
// those steps: DraftOf(area).WriteLine(...), then DraftOf(area).SaveMessage().
#pragma once

#include <map>
#include <string>

#include "msgbase/message_area.h"
#include "support/status_test.h"

class MessageDraft {
public:
    explicit MessageDraft(MessageArea& area) : area_(&area) {}

    void BeginMessage() {
        message_ = OutgoingMessage{};
        open_.clear();
    }
    void SetMessageKind(MessageKind kind) { message_.kind = kind; }
    void SetOrigAddress(const FidoAddress& address) { message_.origin = address; }
    void SetDestAddress(const FidoAddress& address) { message_.destination = address; }
    void SetFromName(const std::string& name) { message_.fromName = name; }
    void SetToName(const std::string& name) { message_.toName = name; }
    void SetSubject(const std::string& subject) { message_.subject = subject; }
    void SetDateText(const std::string& date) { message_.dateText = date; }
    void SetTimeText(const std::string& time) { message_.timeText = time; }
    void SetPrivateAttr(bool on) { Set(kMessagePrivate, on); }
    void SetCrashAttr(bool on) { Set(kMessageCrash, on); }
    void SetReceivedAttr(bool on) { Set(kMessageReceived, on); }
    void SetSentAttr(bool on) { Set(kMessageSent, on); }
    void SetFileAttachAttr(bool on) { Set(kMessageFileAttach, on); }
    void SetKillSentAttr(bool on) { Set(kMessageKillSent, on); }
    void SetLocalAttr(bool on) { Set(kMessageLocal, on); }
    void SetFileRequestAttr(bool on) { Set(kMessageFileRequest, on); }
    void SetReceiptRequestAttr(bool on) { Set(kMessageReceiptRequest, on); }
    void SetIsReceiptAttr(bool on) { Set(kMessageIsReceipt, on); }
    void SetAuditRequestAttr(bool on) { Set(kMessageAuditRequest, on); }

    // Text: each CR ends a line; what follows the last one stays open until
    // the next line, and ends as a line of its own at the save.
    void WriteText(const std::string& text) {
        for (char c : text) WriteChar(c);
    }
    void WriteChar(char c) {
        if (c == '\r') {
            message_.AddLine(open_);
            open_.clear();
        } else {
            open_ += c;
        }
    }
    void WriteLine(const std::string& text) {
        message_.AddLine(open_ + text);
        open_.clear();
    }
    // A control line ends the open line first.
    void WriteKludge(const std::string& text) {
        if (!open_.empty()) WriteChar('\r');
        message_.AddControlLine(text);
    }

    // The draft as it stands.
    OutgoingMessage Message() const {
        OutgoingMessage message = message_;
        if (!open_.empty()) message.AddLine(open_);
        return message;
    }
    // Saves the draft into its area and begins the next.
    platform::Status SaveMessage() {
        const platform::Status status = area_->SaveMessage(Message(), number_);
        BeginMessage();
        return status;
    }
    // The number of the last message saved.
    uint32_t GetMessageNumber() const { return number_; }

private:
    void Set(MessageAttribute attribute, bool on) {
        message_.attributes = static_cast<uint16_t>(on ? message_.attributes | attribute
                                                       : message_.attributes & ~attribute);
    }

    MessageArea* area_;
    OutgoingMessage message_;
    std::string open_;
    uint32_t number_ = 0;
};

// The draft of the area's next message, made on first use; an area made at
// the address of one destroyed gets a new draft once it is begun.
inline MessageDraft& DraftOf(MessageArea& area) {
    static std::map<MessageArea*, MessageDraft> drafts;
    auto [at, made] = drafts.try_emplace(&area, area);
    return at->second;
}
