// One opened message base behind one fixed set of operations, whatever its
// storage: a Hudson board, a JAM base or a directory of FTS-0001 messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "msgbase/message_utils.h"

enum MessageKind : uint8_t { kLocalMessage = 0, kEchoMessage = 1, kNetmailMessage = 2 };

// Operations that nothing in the program calls report failure, false or 0.
class MessageArea {
public:
    virtual ~MessageArea();  // Destroy: frees the kind's state block

    // Lifecycle
    virtual void AssignArea(const std::string& place) = 0;
    virtual uint16_t OpenArea() = 0;
    virtual uint16_t CloseArea() = 0;
    virtual uint16_t CreateArea(uint16_t maxMessages, uint16_t daysToKeep);
    virtual bool AreaExists();
    virtual bool LockArea();
    virtual bool UnlockArea();

    // Header of the message being written
    virtual void SetDestAddress(const FidoAddress& address);
    virtual void SetOrigAddress(const FidoAddress& address);
    virtual void SetFromName(const std::string& name);
    virtual void SetToName(const std::string& name);
    virtual void SetSubject(const std::string& subject);
    virtual void SetCost(uint16_t cost);
    virtual void SetReplyTo(uint32_t number);
    virtual void SetNextReply(uint32_t number);
    virtual void SetDateText(const std::string& date);
    virtual void SetTimeText(const std::string& time);
    virtual void SetLocalAttr(bool on);
    virtual void SetReceivedAttr(bool on);
    virtual void SetPrivateAttr(bool on);
    virtual void SetCrashAttr(bool on);
    virtual void SetKillSentAttr(bool on);
    virtual void SetSentAttr(bool on);
    virtual void SetFileAttachAttr(bool on);
    virtual void SetReceiptRequestAttr(bool on);
    virtual void SetAuditRequestAttr(bool on);
    virtual void SetIsReceiptAttr(bool on);
    virtual void SetFileRequestAttr(bool on);

    // Text
    virtual void WriteText(const std::string& text);
    virtual void WriteChar(char c);
    virtual void WriteLine(const std::string& text);
    virtual void WriteKludge(const std::string& text);  // a ^A control line
    virtual uint16_t SaveMessage();
    virtual char ReadChar();
    virtual bool TextEnded();
    virtual std::string ReadLine(int maxLength);
    virtual std::string ReadTextLine(int maxLength);
    virtual bool LineWasWrapped();

    // Header getters
    virtual std::string GetFromName();
    virtual std::string GetToName();
    virtual std::string GetSubject();
    virtual uint16_t GetCost();
    virtual std::string GetDateText();
    virtual std::string GetTimeText();
    virtual uint32_t GetReplyTo();
    virtual uint32_t GetNextReply();
    virtual uint32_t GetReplyNext();
    virtual void SetReplyNext(uint32_t number);
    virtual uint32_t GetMessageNumber();
    virtual FidoAddress GetOrigAddress();
    virtual FidoAddress GetDestAddress();
    virtual bool IsLocal();
    virtual bool IsCrash();
    virtual bool IsKillSent();
    virtual bool IsSent();
    virtual bool IsFileAttach();
    virtual bool IsReceiptRequest();
    virtual bool IsAuditRequest();
    virtual bool IsReceipt();
    virtual bool IsFileRequest();
    virtual bool IsReceived();
    virtual bool IsPrivate();
    virtual bool IsDeleted();
    virtual bool GetAuxFlag();

    // Positioning, numbers and maintenance
    virtual uint32_t GetCurrentNumber();
    virtual void SetCurrentNumber(uint32_t number);
    virtual uint16_t ReadHeader();
    virtual void BeginTextRead();
    virtual void BeginMessage();
    virtual void SeekFrom(uint32_t number);
    virtual void SeekNext();
    virtual void SeekPrevious();
    virtual bool SeekFound();
    virtual void SeekFirstForUser(const std::string& name, const std::string& alias);
    virtual void SeekNextForUser();
    virtual bool UserMessageFound();
    virtual uint32_t GetHighNumber();
    virtual void SetMessageKind(MessageKind kind);
    virtual uint16_t GetBoardNumber();
    virtual uint16_t RewriteHeader();
    virtual uint16_t DeleteMessage();
    virtual void SetAuxFlag(bool on);
    virtual uint32_t GetActiveCount();
    virtual uint32_t GetLastRead(uint32_t user);
    virtual void SetLastRead(uint32_t user, uint32_t number);
    virtual uint32_t GetMessageId();
    virtual uint32_t GetTextPosition();
    virtual void SetTextPosition(uint32_t position);
    virtual uint32_t GetHighestActive();
};

using MessageAreaRef = std::unique_ptr<MessageArea>;

// The factory: the first character of the id (H, J or F, either case) picks
// the kind; the rest, a path taken whole, names the place.
bool MakeMessageArea(MessageAreaRef& area, const std::string& areaId);
// The place the kind is given: the id from its second character.
std::string AreaIdPlace(const std::string& areaId);
void DisposeMessageArea(MessageAreaRef& area);
// Makes and opens; false leaves the reference empty.
bool OpenMessageArea(MessageAreaRef& area, const std::string& areaId);
// Closes and destroys; true only when the area was there and closed with 0.
bool CloseMessageArea(MessageAreaRef& area);
