// The records of a Hudson message base, byte for byte: their sizes, offsets
// and bits, and one codec per record type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hudson {

// Record sizes of the base's files.
constexpr size_t kInfoSize = 406;
constexpr size_t kIndexSize = 3;
constexpr size_t kToIndexSize = 36;
constexpr size_t kHeaderSize = 187;
constexpr size_t kTextBlockSize = 256;

constexpr int kBoardCount = 200;
constexpr int kMessageBlocks = 64;  // text blocks one message may fill
constexpr int kBlockChars = 255;    // characters of one text block
constexpr uint64_t kMaxBaseBlocks = 65280;
// The base lock: the byte just past the MSGINFO.BBS record.
constexpr uint32_t kLockOffset = 406;
constexpr uint32_t kLockLength = 1;

// MSGINFO.BBS offsets.
constexpr size_t kInfoLowest = 0;
constexpr size_t kInfoHighest = 2;
constexpr size_t kInfoTotal = 4;
constexpr size_t kInfoPerBoard = 6;  // 200 counters of 2 bytes, board 1 first

// MSGIDX.BBS offsets.
constexpr size_t kIndexNumber = 0;
constexpr size_t kIndexBoard = 2;

// MSGHDR.BBS offsets.
constexpr size_t kHeaderNumber = 0;
constexpr size_t kHeaderReplyTo = 2;
constexpr size_t kHeaderSeeAlso = 4;
constexpr size_t kHeaderTimesRead = 6;
constexpr size_t kHeaderFirstBlock = 8;
constexpr size_t kHeaderBlockCount = 10;
constexpr size_t kHeaderDestNet = 12;
constexpr size_t kHeaderDestNode = 14;
constexpr size_t kHeaderOrigNet = 16;
constexpr size_t kHeaderOrigNode = 18;
constexpr size_t kHeaderDestZone = 20;
constexpr size_t kHeaderOrigZone = 21;
constexpr size_t kHeaderCost = 22;
constexpr size_t kHeaderMsgAttr = 24;
constexpr size_t kHeaderNetAttr = 25;
constexpr size_t kHeaderBoard = 26;
constexpr size_t kHeaderTime = 27;
constexpr size_t kHeaderDate = 33;
constexpr size_t kHeaderTo = 42;
constexpr size_t kHeaderFrom = 78;
constexpr size_t kHeaderSubject = 114;
constexpr size_t kTimeChars = 5;
constexpr size_t kDateChars = 8;
constexpr size_t kNameChars = 35;
constexpr size_t kSubjectChars = 72;

// Message attribute bits.
constexpr uint8_t kAttrDeleted = 0x01;
constexpr uint8_t kAttrNetPending = 0x02;  // netmail waiting to be exported
constexpr uint8_t kAttrNetmail = 0x04;
constexpr uint8_t kAttrPrivate = 0x08;
constexpr uint8_t kAttrReceived = 0x10;
constexpr uint8_t kAttrEchoPending = 0x20;  // echomail waiting to be exported
constexpr uint8_t kAttrLocal = 0x40;

// Network attribute bits.
constexpr uint8_t kNetKillSent = 0x01;
constexpr uint8_t kNetSent = 0x02;
constexpr uint8_t kNetFileAttach = 0x04;
constexpr uint8_t kNetCrash = 0x08;
constexpr uint8_t kNetReceiptRequest = 0x10;
constexpr uint8_t kNetAuditRequest = 0x20;
constexpr uint8_t kNetIsReceipt = 0x40;
constexpr uint8_t kNetFileRequest = 0x80;

struct InfoRecord {
    uint16_t lowest = 0;
    uint16_t highest = 0;
    uint16_t total = 0;
    std::array<uint16_t, kBoardCount> perBoard{};
};
void EncodeInfo(const InfoRecord& info, unsigned char* out);
InfoRecord DecodeInfo(const unsigned char* in);

struct IndexRecord {
    uint16_t number = 0;
    uint8_t board = 0;
};
void EncodeIndex(const IndexRecord& index, unsigned char* out);
IndexRecord DecodeIndex(const unsigned char* in);

struct HeaderRecord {
    uint16_t number = 0;
    uint16_t replyTo = 0;
    uint16_t seeAlso = 0;
    uint16_t timesRead = 0;
    uint16_t firstBlock = 0;
    uint16_t blockCount = 0;
    uint16_t destNet = 0;
    uint16_t destNode = 0;
    uint16_t origNet = 0;
    uint16_t origNode = 0;
    uint8_t destZone = 0;
    uint8_t origZone = 0;
    uint16_t cost = 0;
    uint8_t msgAttr = 0;
    uint8_t netAttr = 0;
    uint8_t board = 0;
    std::string time;
    std::string date;
    std::string to;
    std::string from;
    std::string subject;
};
// Text fields are cut to their capacity; every byte behind a text is zero.
void EncodeHeader(const HeaderRecord& header, unsigned char* out);
HeaderRecord DecodeHeader(const unsigned char* in);

}  // namespace hudson
