// The stored-message header of FTS-0001, byte for byte: its offsets and
// bits, and its codec; 16-bit fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace fts
