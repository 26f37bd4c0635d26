// A JAM message base: header file .JHR, text file .JDT, index file .JDX and
// last-read file .JLR. A message is built in memory (long texts spill into a
// scratch file) and appended to the base under a lock on the first byte of
// .JHR, with the base's counters reread under that lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/message_area.h"
#include "platform/dos_files.h"

// Layout of the JAM files; every number is little-endian.
namespace jam {

// Header info: the first 1024 bytes of .JHR.
constexpr size_t kHeaderInfoSize = 1024;
constexpr size_t kInfoSignature = 0;
constexpr size_t kInfoCreated = 4;
constexpr size_t kInfoModCounter = 8;
constexpr size_t kInfoActiveMessages = 12;
constexpr size_t kInfoPasswordCrc = 16;
constexpr size_t kInfoBaseMessageNumber = 20;

// Fixed message header, followed by its subfields.
constexpr size_t kFixedHeaderSize = 76;
constexpr size_t kHeaderSignature = 0;
constexpr size_t kHeaderRevision = 4;
constexpr size_t kHeaderSubfieldLength = 8;
constexpr size_t kHeaderTimesRead = 12;
constexpr size_t kHeaderMsgIdCrc = 16;
constexpr size_t kHeaderReplyCrc = 20;
constexpr size_t kHeaderReplyTo = 24;
constexpr size_t kHeaderFirstReply = 28;
constexpr size_t kHeaderNextReply = 32;
constexpr size_t kHeaderDateWritten = 36;
constexpr size_t kHeaderDateReceived = 40;
constexpr size_t kHeaderDateProcessed = 44;
constexpr size_t kHeaderMessageNumber = 48;
constexpr size_t kHeaderAttributes = 52;
constexpr size_t kHeaderAttributes2 = 56;
constexpr size_t kHeaderTextOffset = 60;
constexpr size_t kHeaderTextLength = 64;
constexpr size_t kHeaderPasswordCrc = 68;
constexpr size_t kHeaderCost = 72;
constexpr uint16_t kRevision = 1;

// Room for subfields behind the fixed header.
constexpr size_t kSubfieldRoom = 4000;
constexpr size_t kSubfieldHeadSize = 8;  // identifier, 0, data length

// Index record of .JDX: recipient CRC, offset of the header in .JHR.
constexpr size_t kIndexRecordSize = 8;
constexpr size_t kIndexToCrc = 0;
constexpr size_t kIndexHeaderOffset = 4;

constexpr uint32_t kNoCrc = 0xFFFFFFFF;

// Attribute bits.
constexpr uint32_t kAttrLocal = 0x00000001;
constexpr uint32_t kAttrPrivate = 0x00000004;
constexpr uint32_t kAttrReceived = 0x00000008;
constexpr uint32_t kAttrSent = 0x00000010;
constexpr uint32_t kAttrKillSent = 0x00000020;
constexpr uint32_t kAttrCrash = 0x00000100;
constexpr uint32_t kAttrFileRequest = 0x00001000;
constexpr uint32_t kAttrFileAttach = 0x00002000;
constexpr uint32_t kAttrReceiptRequest = 0x00010000;
constexpr uint32_t kAttrAuditRequest = 0x00020000;
constexpr uint32_t kAttrTypeLocal = 0x00800000;
constexpr uint32_t kAttrTypeEcho = 0x01000000;
constexpr uint32_t kAttrTypeNetmail = 0x02000000;

// Subfield identifiers.
enum SubfieldId : uint16_t {
    kSubOrigAddress = 0,
    kSubDestAddress = 1,
    kSubSenderName = 2,
    kSubReceiverName = 3,
    kSubMsgId = 4,
    kSubReplyId = 5,
    kSubSubject = 6,
    kSubPid = 7,
    kSubFileRequest = 11,
    kSubFtsKludge = 2000,
    kSubPath = 2002,
};

// Length limits of the stored texts.
constexpr size_t kNameLength = 65;
constexpr size_t kSubjectLength = 100;
constexpr size_t kPidLength = 40;
constexpr size_t kMsgIdLength = 100;

// The text buffer; longer texts spill into a scratch file.
constexpr size_t kTextBufferSize = 4000;
// Block size of the copy from the scratch file into .JDT.
constexpr size_t kCopyBlockSize = 4001;

constexpr uint32_t kSignature = 0x004D414A;  // "JAM" and a 0 byte, little-endian
constexpr size_t kInfoReserved = 24;
constexpr size_t kInfoReservedSize = kHeaderInfoSize - kInfoReserved;
constexpr size_t kHeaderReserved = 6;

struct HeaderInfo {
    uint32_t signature = kSignature;
    uint32_t created = 0;
    uint32_t modCounter = 0;
    uint32_t activeMessages = 0;
    uint32_t passwordCrc = 0;
    uint32_t baseMessageNumber = 0;
    // Kept as read, so that what other programs keep there survives a save.
    std::array<unsigned char, kInfoReservedSize> reserved{};
};
void EncodeHeaderInfo(const HeaderInfo& info, unsigned char* out);  // kHeaderInfoSize bytes
HeaderInfo DecodeHeaderInfo(const unsigned char* in);

struct MessageHeader {
    uint32_t signature = kSignature;
    uint16_t revision = 0;
    uint16_t reserved = 0;
    uint32_t subfieldLength = 0;
    uint32_t timesRead = 0;
    uint32_t msgIdCrc = 0;
    uint32_t replyCrc = 0;
    uint32_t replyTo = 0;
    uint32_t firstReply = 0;
    uint32_t nextReply = 0;
    uint32_t dateWritten = 0;
    uint32_t dateReceived = 0;
    uint32_t dateProcessed = 0;
    uint32_t messageNumber = 0;
    uint32_t attributes = 0;
    uint32_t attributes2 = 0;
    uint32_t textOffset = 0;
    uint32_t textLength = 0;
    uint32_t passwordCrc = 0;
    uint32_t cost = 0;
};
void EncodeMessageHeader(const MessageHeader& header, unsigned char* out);  // kFixedHeaderSize bytes
MessageHeader DecodeMessageHeader(const unsigned char* in);

// The head of one subfield; its data follows it.
struct SubfieldHead {
    uint16_t id = 0;
    uint16_t id2 = 0;  // always 0
    uint32_t dataLength = 0;
};
constexpr size_t kSubfieldId = 0;
constexpr size_t kSubfieldId2 = 2;
constexpr size_t kSubfieldDataLength = 4;
void EncodeSubfieldHead(const SubfieldHead& head, unsigned char* out);  // kSubfieldHeadSize bytes
SubfieldHead DecodeSubfieldHead(const unsigned char* in);

struct IndexRecord {
    uint32_t toCrc = 0;
    uint32_t headerOffset = 0;
};
void EncodeIndex(const IndexRecord& record, unsigned char* out);  // kIndexRecordSize bytes
IndexRecord DecodeIndex(const unsigned char* in);

// Status of a save whose lock could not be taken.
constexpr uint16_t kLockFailed = 5;
// Status of a base that cannot be created for want of memory.
constexpr uint16_t kNoMemory = 500;
// Status of a save refused because an offset or a counter of the base would
// pass 32 bits: the base must be packed or renumbered.
constexpr uint16_t kBaseFull = 5100;

}  // namespace jam

class JamArea : public MessageArea {
public:
    // `place`: the base's path without an extension.
    explicit JamArea(const std::string& place);
    ~JamArea() override;

    uint16_t OpenArea() override;
    uint16_t CloseArea() override;
    uint16_t CreateArea() override;
    bool AreaExists() override;
    uint16_t SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    std::string basePath_;
    platform::File headerFile_, textFile_, indexFile_;
    jam::HeaderInfo info_;
    uint32_t lockCount_ = 0;
    bool infoChanged_ = false;  // the header info copy differs from the file's

    // The fixed header and the subfields of the message in hand; the header's
    // subfield length tells how much of the room is used.
    jam::MessageHeader header_;
    std::array<unsigned char, jam::kSubfieldRoom> subfields_{};
    std::string sender_, recipient_, subject_, dateText_, timeText_;
    FidoAddress dest_, orig_;
    MessageKind kind_ = kLocalMessage;

    uint32_t textLength_ = 0;
    std::array<char, jam::kTextBufferSize> textBuffer_{};
    uint32_t bufferStart_ = 0;  // text position of the buffer's first character
    platform::File scratchFile_;
    std::string scratchName_;
    uint16_t scratchStatus_ = 0;  // first failure of the scratch file

    void BeginMessage();
    void ComposeMessage(const OutgoingMessage& message);
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    void WriteKludge(const std::string& text);
    bool LockArea();  // nests; the counters are read anew by the outermost
    void SetAttribute(uint32_t bit, bool on);
    void AddSubfield(uint16_t id, const std::string& data);
    void SpillBuffer();
    void DropScratchFile();
    uint16_t ReadHeaderInfo();
    uint16_t WriteHeaderInfo();
    uint16_t ReleaseLock();
    uint16_t SettleInterruptedSave(uint64_t indexSize, uint64_t& records, uint64_t& headerSize);
    uint16_t StoreUnderLock();
    uint16_t AppendText();
};
