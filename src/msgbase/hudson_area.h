// One board of a Hudson message base: MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS,
// MSGHDR.BBS and MSGTXT.BBS in one directory, shared by up to 200 boards and
// by the board's other programs on every node.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/message_area.h"
#include "platform/dos_files.h"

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

// Status words of this kind.
constexpr uint16_t kStatusLockFailed = 5;
constexpr uint16_t kStatusBaseFull = 99;
constexpr uint16_t kStatusFilesDisagree = 5000;
// The area id names no board of 1 to 200: refused by OpenArea.
constexpr uint16_t kStatusBoardOutOfRange = 5001;
// The base has no message number or counter left (one of them is at 65535):
// the sysop must pack or renumber it before a message can be added.
constexpr uint16_t kStatusNumbersUsedUp = 5010;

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

class HudsonArea : public MessageArea {
public:
    // `place`: the board number in three digits, then the base's directory.
    explicit HudsonArea(const std::string& place);
    ~HudsonArea() override;

    uint16_t OpenArea() override;
    uint16_t CloseArea() override;
    uint16_t CreateArea() override;
    bool AreaExists() override;
    uint16_t SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    // Byte sizes of the four append files, as a save found them.
    struct AppendEnds {
        uint64_t index = 0, toIndex = 0, text = 0, header = 0;
    };

    enum FileCheck { kFilesGood = 0, kFilesMissing = 1, kFilesDisagree = 2 };
    FileCheck CheckFiles();
    bool AllFilesThere();
    bool BaseBeingMade();
    bool LockArea();  // takes the base lock and reads the counters anew
    // Under the base lock, with the counters just read: settles what a save
    // that was cut off (a kill, a power cut) appended without ever reaching
    // MSGINFO.BBS. Nothing else is touched.
    uint16_t SettleUnfinishedSave();
    uint16_t CountUnfinishedMessage(const hudson::HeaderRecord& last);
    bool NumbersLeft() const;  // no counter the save raises is at its top
    // Puts each append file at the end of its last whole record; `records`
    // receives the record counts of MSGIDX, MSGTOIDX, MSGTXT and MSGHDR.
    uint16_t MoveToEnds(uint64_t records[4]);
    // The steps of a save: the header and text blocks of the message, room
    // for it in the base, its appends, and the take-back of what it appended.
    void ComposeMessage(const OutgoingMessage& message);
    uint16_t CheckRoom(const uint64_t records[4]) const;
    uint16_t AppendMessage(const uint64_t records[4]);
    // Cuts each append file whose size passes its end back to it, the text
    // first and the header last, then flushes them. A failure ends the cut
    // there when `stopAtFailure`; the first failure is returned.
    uint16_t TakeBackAppends(const AppendEnds& ends, const AppendEnds& sizes, bool stopAtFailure);
    bool WriteInfo();    // the MSGINFO.BBS record from memory, at its start
    uint16_t FlushAppendFiles();
    bool ReleaseLock();  // gives the base lock back, writing nothing
    void CloseFiles();
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    unsigned char* Block(int block) { return &text_[static_cast<size_t>(block - 1) * hudson::kTextBlockSize]; }

    std::string directory_;
    uint16_t board_ = 0;
    std::string infoName_, indexName_, toIndexName_, headerName_, textName_;
    platform::File infoFile_, indexFile_, toIndexFile_, headerFile_, textFile_;
    bool open_ = false;
    bool locked_ = false;

    hudson::HeaderRecord header_;
    hudson::InfoRecord info_;
    std::array<unsigned char, hudson::kMessageBlocks * hudson::kTextBlockSize> text_{};
    int currentBlock_ = 1;
    int blockUsed_ = 0;
};
