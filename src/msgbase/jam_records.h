// The records of a JAM message base, byte for byte: their offsets and bits,
// and one codec per record type; every number is little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace jam
