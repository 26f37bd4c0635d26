// A directory of FTS-0001 stored messages (netmail): one file N.MSG per
// message, a 190-byte header followed by the text. Each message is built in
// a work file under a unique name and renamed to its number when saved, so
// other programs never see it half-written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/message_area.h"
#include "platform/dos_files.h"

// Layout of the stored-message header; 16-bit fields little-endian.
namespace fts {

constexpr size_t kHeaderSize = 190;
constexpr size_t kFromName = 0;
constexpr size_t kToName = 36;
constexpr size_t kSubject = 72;
constexpr size_t kDateTime = 144;  // "DD Mon YY  HH:MM:SS" and a 0 byte
constexpr size_t kDatePart = 144;  // "DD Mon YY" and two blanks, 11 bytes
constexpr size_t kTimePart = 155;  // "HH:MM:SS" and a 0 byte
constexpr size_t kTimesRead = 164;
constexpr size_t kDestNode = 166;
constexpr size_t kOrigNode = 168;
constexpr size_t kCost = 170;
constexpr size_t kOrigNet = 172;
constexpr size_t kDestNet = 174;
constexpr size_t kDateWritten = 176;  // DOS packed, time word first
constexpr size_t kDateArrived = 180;
constexpr size_t kReplyTo = 184;
constexpr size_t kAttributes = 186;
constexpr size_t kNextReply = 188;

constexpr size_t kNameLength = 35;
constexpr size_t kSubjectLength = 71;

// Attribute bits.
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrReceived = 0x0004;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrFileAttach = 0x0010;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;
constexpr uint16_t kAttrFileRequest = 0x0800;
constexpr uint16_t kAttrReceiptRequest = 0x1000;
constexpr uint16_t kAttrIsReceipt = 0x2000;
constexpr uint16_t kAttrAuditRequest = 0x4000;

constexpr size_t kDateTimeSize = 20;
constexpr size_t kDatePartLength = 11;
constexpr size_t kTimePartAt = kTimePart - kDateTime;  // within the date field
constexpr size_t kTimePartLength = 8;

// The stored-message header. A text field holds the field's bytes as stored,
// the closing 0 byte and what an earlier, longer text left behind included;
// encoding cuts it to the field's width and fills the rest with zeros.
struct StoredHeader {
    std::string fromName;  // 36 bytes
    std::string toName;    // 36 bytes
    std::string subject;   // 72 bytes
    std::string dateTime;  // 20 bytes
    uint16_t timesRead = 0;
    uint16_t destNode = 0;
    uint16_t origNode = 0;
    uint16_t cost = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    uint32_t dateWritten = 0;  // DOS packed
    uint32_t dateArrived = 0;
    uint16_t replyTo = 0;
    uint16_t attributes = 0;
    uint16_t nextReply = 0;
};
void EncodeStoredHeader(const StoredHeader& header, unsigned char* out);  // kHeaderSize bytes
// Text fields come back without the zeros at their ends.
StoredHeader DecodeStoredHeader(const unsigned char* in);

// One bit for each message number 0 to 32007; names above 31999 are not read.
constexpr size_t kNumberMapSize = 4001;
constexpr uint32_t kHighestReadNumber = 31999;
// The number of the first message into a directory without one.
constexpr uint32_t kFirstMessageNumber = 2;

constexpr size_t kWindowSize = 4000;

// Statuses of a message that has no work file.
constexpr uint16_t kNoWorkFileName = 1001;
constexpr uint16_t kWorkFileNotOpened = 1002;
// Status of OpenArea for a missing directory.
constexpr uint16_t kNoDirectory = 500;

}  // namespace fts

// A file seen through one 4000-byte window: reads and writes inside the
// window touch only memory; the window is written back when it moves and when
// the file is closed. The first failure is kept and reported by Close.
class WindowedFile {
public:
    // Creates the file new and empty, then opens it read-write.
    uint16_t Open(const std::string& name);
    // `toDisk`: the file's data is flushed to the disk before it is closed.
    uint16_t Close(bool toDisk = false);
    bool IsOpen() const { return file_.IsOpen(); }
    void WriteAt(uint32_t position, const void* data, size_t count);

private:
    platform::File file_;
    std::array<unsigned char, fts::kWindowSize> window_{};
    uint32_t windowStart_ = 0;
    size_t windowLength_ = 0;  // bytes of the window that the file holds
    bool loaded_ = false;
    bool changed_ = false;
    uint16_t status_ = 0;

    bool MoveWindow(uint32_t position);
    void WriteBack();
};

class FtsDirArea : public MessageArea {
public:
    // `place`: the directory of the messages.
    explicit FtsDirArea(const std::string& place);
    ~FtsDirArea() override;

    uint16_t OpenArea() override;
    uint16_t CloseArea() override;
    uint16_t CreateArea() override;
    bool AreaExists() override;
    uint16_t SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    WindowedFile workFile_;
    uint32_t writePosition_ = fts::kHeaderSize;
    std::string workFileName_;
    bool hasWorkFile_ = false;
    uint16_t status_ = 0;
    std::string directory_;
    FidoAddress dest_, orig_;
    std::string dateText_, timeText_;
    MessageKind kind_ = kLocalMessage;
    std::array<unsigned char, fts::kNumberMapSize> numberMap_{};
    // The header of the message in hand, written to the work file whenever
    // a field of it is set.
    fts::StoredHeader header_;

    void BeginMessage();
    void ComposeMessage(const OutgoingMessage& message);
    void SetDateText(const std::string& date);
    void SetTimeText(const std::string& time);
    void SetOrigAddress(const FidoAddress& address);
    void SetDestAddress(const FidoAddress& address);
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    uint32_t GetHighNumber();
    void WriteHeader();
    void WriteIntlLine();
    void WriteAddressLines(const char* pointKeyword, uint16_t point, const FidoAddress& otherEnd);
    void RebuildNumberMap();
    void MarkNumber(uint32_t number);
    uint16_t NextNumber();
    void DropWorkFile();
    std::string MessageFileName(uint32_t number) const;
};
