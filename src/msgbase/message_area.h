// One opened message base behind one small set of operations, whatever its
// storage: a Hudson board, a JAM base or a directory of FTS-0001 messages.
// The program hands a kind one whole message to save; each kind maps it onto
// its own records once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/message_utils.h"
#include "platform/status.h"

enum MessageKind : uint8_t { kLocalMessage = 0, kEchoMessage = 1, kNetmailMessage = 2 };

// Attributes of a message to be saved; each kind stores the ones it has bits for.
enum MessageAttribute : uint16_t {
    kMessagePrivate = 0x0001,
    kMessageCrash = 0x0002,
    kMessageReceived = 0x0004,
    kMessageSent = 0x0008,
    kMessageFileAttach = 0x0010,
    kMessageKillSent = 0x0020,
    kMessageLocal = 0x0040,
    kMessageFileRequest = 0x0080,
    kMessageReceiptRequest = 0x0100,
    kMessageIsReceipt = 0x0200,
    kMessageAuditRequest = 0x0400,
};

// One line of the text, without its end. A control line (a ^A line that the
// message file holds, the PID line) is one a kind may keep apart from the
// text; a kind without such a place stores it as a line of the text.
struct MessageLine {
    std::string text;
    bool control = false;
};

// The message to be saved.
struct OutgoingMessage {
    MessageKind kind = kLocalMessage;
    std::string fromName, toName, subject;
    std::string dateText;  // "MM-DD-YY"
    std::string timeText;  // "HH:MM", seconds may follow
    uint16_t attributes = 0;  // MessageAttribute bits
    // The two ends; the posting step gives them to netmail only.
    FidoAddress origin, destination;
    std::vector<MessageLine> lines;

    void AddLine(const std::string& text) { lines.push_back({text, false}); }
    void AddControlLine(const std::string& text) { lines.push_back({text, true}); }
    bool Has(MessageAttribute attribute) const { return (attributes & attribute) != 0; }
};

class MessageArea {
public:
    virtual ~MessageArea();

    // Opens the base; the Hudson kind makes a base that is missing.
    // Each status names the file that failed, or the base's own refusal.
    virtual platform::Status OpenArea() = 0;
    virtual platform::Status CloseArea() = 0;
    // Makes an empty base without replacing any file of one that is there.
    virtual platform::Status CreateArea() = 0;
    virtual bool AreaExists() = 0;
    // Stores the message; `number` receives the number it was saved under.
    virtual platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) = 0;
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
