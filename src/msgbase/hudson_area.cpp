#include "msgbase/hudson_area.h"

#include <initializer_list>
#include <utility>

#include "base/text.h"
#include "platform/host_process.h"

using namespace hudson;

namespace {

// Filled on the left with "0" or cut to `width`, then the separator forced.
std::string FixedField(const std::string& text, size_t width, std::initializer_list<size_t> marks, char mark) {
    std::string field = text.size() < width ? std::string(width - text.size(), '0') + text : text.substr(0, width);
    for (size_t at : marks) field[at] = mark;
    return field;
}

// Gives the base a file that was missing, holding `bytes`, without ever
// replacing one; when another node made it first, theirs is kept.
uint16_t PlaceNewFile(const std::string& name, const void* bytes, size_t count) {
    bool created = false;
    return platform::CreateFileOnce(name, std::string(static_cast<const char*>(bytes), count), created);
}

}  // namespace

HudsonArea::HudsonArea(const std::string& place) {
    board_ = static_cast<uint16_t>(TextToNumber(place.substr(0, 3)));
    // The directory is taken whole: a DOS base directory has at most 50
    // characters, but a path on the host is never cut.
    directory_ = AddBackslash(place.size() > 3 ? place.substr(3) : std::string());
    indexName_ = directory_ + "MSGIDX.BBS";
    toIndexName_ = directory_ + "MSGTOIDX.BBS";
    headerName_ = directory_ + "MSGHDR.BBS";
    textName_ = directory_ + "MSGTXT.BBS";
    infoName_ = directory_ + "MSGINFO.BBS";
}

// Files an owner left open are closed here, so no handle (and no lock) outlives the area.
HudsonArea::~HudsonArea() { CloseFiles(); }

HudsonArea::FileCheck HudsonArea::CheckFiles() {
    FileCheck result = FileExists(infoName_) ? kFilesGood : kFilesMissing;
    for (const std::string* name : {&headerName_, &textName_, &indexName_, &toIndexName_}) {
        bool there = FileExists(*name);
        if (!there && result == kFilesGood) result = kFilesDisagree;
        if (there && result == kFilesMissing) result = kFilesDisagree;
    }
    if (result != kFilesGood) return result;
    uint64_t infoSize = 0, headerSize = 0, indexSize = 0, toIndexSize = 0;
    if (platform::FileSizeByName(infoName_, infoSize) || platform::FileSizeByName(headerName_, headerSize) ||
        platform::FileSizeByName(indexName_, indexSize) || platform::FileSizeByName(toIndexName_, toIndexSize))
        return kFilesDisagree;
    uint64_t headers = headerSize / kHeaderSize;
    if (infoSize != kInfoSize || indexSize / kIndexSize != headers || toIndexSize / kToIndexSize != headers)
        return kFilesDisagree;
    return kFilesGood;
}

// The usual case: the five files are there and their sizes agree. They are
// opened as they stand and measured through their handles, so that no file
// is asked for by name before it is opened; anything else leaves them shut
// for the checks by name.
bool HudsonArea::OpenStandingFiles() {
    const std::pair<platform::File*, const std::string*> files[] = {
        {&indexFile_, &indexName_}, {&toIndexFile_, &toIndexName_}, {&textFile_, &textName_},
        {&headerFile_, &headerName_}, {&infoFile_, &infoName_}};
    for (const auto& [file, name] : files) {
        if (!RetryingReset(*file, *name, platform::OpenMode::ReadWrite)) {
            CloseFiles();
            return false;
        }
    }
    uint64_t infoSize = 0, headerSize = 0, indexSize = 0, toIndexSize = 0;
    const bool measured = platform::FileSize(infoFile_, infoSize) == 0 &&
                          platform::FileSize(headerFile_, headerSize) == 0 &&
                          platform::FileSize(indexFile_, indexSize) == 0 &&
                          platform::FileSize(toIndexFile_, toIndexSize) == 0;
    const uint64_t headers = headerSize / kHeaderSize;
    if (!measured || infoSize != kInfoSize || indexSize / kIndexSize != headers ||
        toIndexSize / kToIndexSize != headers) {
        CloseFiles();
        return false;
    }
    return true;
}

bool HudsonArea::AllFilesThere() {
    for (const std::string* name : {&infoName_, &headerName_, &textName_, &indexName_, &toIndexName_})
        if (!FileExists(*name)) return false;
    return true;
}

// CreateArea makes MSGINFO.BBS last, after the four other files, and no
// message is saved before it is there: without it and with nothing but empty
// files, the base is one that another node is making at this moment.
bool HudsonArea::BaseBeingMade() {
    if (FileExists(infoName_)) return false;
    for (const std::string* name : {&headerName_, &textName_, &indexName_, &toIndexName_}) {
        uint64_t size = 0;
        if (FileExists(*name) && (platform::FileSizeByName(*name, size) != 0 || size != 0)) return false;
    }
    return true;
}

uint16_t HudsonArea::OpenArea() {
    // Boards 1 to 200 have counters; any other board is refused before a
    // file is made or changed.
    if (board_ < 1 || board_ > kBoardCount) return kStatusBoardOutOfRange;
    bool checkUnderLock = false;
    bool opened = false;
    if (open_) {
        CloseFiles();
    } else if (OpenStandingFiles()) {
        opened = true;
    } else {
        FileCheck check = CheckFiles();
        if (check == kFilesDisagree) {
            // Made whole here too: CreateArea keeps every file another node placed.
            // Asked first, as MSGINFO.BBS may appear meanwhile.
            if (BaseBeingMade()) {
                check = kFilesMissing;
            } else if (uint64_t infoSize = 0; AllFilesThere() && platform::FileSizeByName(infoName_, infoSize) == 0 &&
                                                infoSize == kInfoSize) {
                // Another node appends MSGHDR.BBS before its indexes, and a save
                // cut off leaves some of its appends: the sizes are taken again
                // under the base lock, where no writer is half way and what a
                // cut-off save left is taken back first.
                check = kFilesGood;
                checkUnderLock = true;
            }
        }
        if (check == kFilesDisagree) return kStatusFilesDisagree;
        if (check == kFilesMissing) {
            if (uint16_t status = CreateArea()) return status;
        }
    }
    uint16_t status = 0;
    const std::pair<platform::File*, const std::string*> files[] = {
        {&indexFile_, &indexName_}, {&toIndexFile_, &toIndexName_}, {&textFile_, &textName_},
        {&headerFile_, &headerName_}, {&infoFile_, &infoName_}};
    if (!opened)
        for (const auto& [file, name] : files)
            if (!RetryingReset(*file, *name, platform::OpenMode::ReadWrite)) status = lastIoStatus;
    if (status == 0) {
        unsigned char record[kInfoSize];
        size_t got = 0;
        if (RetryingRead(infoFile_, record, kInfoSize, got) && got == kInfoSize) info_ = DecodeInfo(record);
        else status = 1;
    }
    if (status == 0 && checkUnderLock) {
        status = kStatusFilesDisagree;
        if (LockArea()) {
            platform::HoldEndingSignals();
            if (SettleUnfinishedSave() == 0 && CheckFiles() == kFilesGood) status = 0;
            ReleaseLock();
            platform::ReleaseEndingSignals();
        }
    }
    if (status != 0) CloseFiles();
    open_ = status == 0;
    return status;
}

void HudsonArea::CloseFiles() {
    for (platform::File* file : {&indexFile_, &toIndexFile_, &textFile_, &headerFile_, &infoFile_})
        if (file->IsOpen()) platform::CloseFile(*file);
    open_ = false;
    locked_ = false;  // closing MSGINFO.BBS gave its lock back
}

uint16_t HudsonArea::CloseArea() {
    if (!open_) return 0;
    uint16_t status = 0;
    for (platform::File* file : {&indexFile_, &toIndexFile_, &textFile_, &headerFile_, &infoFile_}) {
        uint16_t closed = platform::CloseFile(*file);
        if (!status) status = closed;
    }
    open_ = false;
    locked_ = false;
    return status;
}

uint16_t HudsonArea::CreateArea() {
    uint16_t status = 0;
    if (!platform::DirectoryExists(directory_)) {
        MakeDirectoriesAbove(directory_);
        if (!platform::DirectoryExists(directory_)) status = 1;
    }
    // MSGINFO.BBS comes last and whole, so that a base is never seen with
    // its counters missing; no file another node already made is replaced.
    for (const std::string* name : {&indexName_, &toIndexName_, &headerName_, &textName_}) {
        uint16_t placed = PlaceNewFile(*name, "", 0);
        if (!status) status = placed;
    }
    // Placed only beside all four others: a base without it, whose other
    // files hold nothing, is completed by the next open, while one with it
    // and a file missing would be refused for good.
    if (status) return status;
    InfoRecord empty;
    empty.lowest = 1;
    unsigned char record[kInfoSize];
    EncodeInfo(empty, record);
    uint16_t placed = PlaceNewFile(infoName_, record, kInfoSize);
    if (!status) status = placed;
    return status;
}

bool HudsonArea::AreaExists() { return CheckFiles() != kFilesMissing; }

bool HudsonArea::LockArea() {
    if (locked_) return true;
    if (LockRange(infoFile_, kLockOffset, kLockLength) != 0) return false;
    unsigned char record[kInfoSize];
    size_t got = 0;
    if (platform::SeekFile(infoFile_, 0) != 0 || !RetryingRead(infoFile_, record, kInfoSize, got) ||
        got != kInfoSize) {
        UnlockRange(infoFile_, kLockOffset, kLockLength);  // no lock is kept that the flag does not show
        return false;
    }
    info_ = DecodeInfo(record);
    locked_ = true;
    return true;
}

bool HudsonArea::WriteInfo() {
    unsigned char record[kInfoSize];
    EncodeInfo(info_, record);
    return platform::SeekFile(infoFile_, 0) == 0 && RetryingWrite(infoFile_, record, kInfoSize);
}

bool HudsonArea::ReleaseLock() {
    locked_ = false;
    return UnlockRange(infoFile_, kLockOffset, kLockLength) == 0;
}

uint16_t HudsonArea::FlushAppendFiles() {
    for (platform::File* file : {&textFile_, &headerFile_, &toIndexFile_, &indexFile_})
        if (uint16_t status = platform::FlushFile(*file)) return status;
    return 0;
}

bool HudsonArea::NumbersLeft() const {
    return info_.highest < 0xFFFF && info_.total < 0xFFFF && info_.perBoard[board_ - 1] < 0xFFFF;
}

// A save appends MSGHDR.BBS, MSGTOIDX.BBS, MSGIDX.BBS, MSGTXT.BBS and the
// export entry, flushes them, and only then writes MSGINFO.BBS, the record
// that makes the message part of the base. A save cut off before that left a
// last header numbered one above the highest number, perhaps some of its other
// appends, and the counters as they were. That footprint, and nothing else, is
// settled here, under the lock, before a new message is appended: a message
// whose header, index records and text blocks are all there is counted (so
// that nothing a reader may already show is lost), anything less is taken back.
uint16_t HudsonArea::SettleUnfinishedSave() {
    const uint32_t unfinished = uint32_t{info_.highest} + 1;  // the number such a save gave
    uint64_t headerBytes = 0, indexBytes = 0, toIndexBytes = 0, textBytes = 0;
    if (uint16_t status = platform::FileSize(headerFile_, headerBytes)) return status;
    const uint64_t headers = headerBytes / kHeaderSize;
    if (headers == 0 || unfinished > 0xFFFF) return 0;
    unsigned char record[kHeaderSize];
    if (uint16_t status = platform::SeekFile(headerFile_, (headers - 1) * kHeaderSize)) return status;
    if (uint16_t status = platform::ReadExact(headerFile_, record, kHeaderSize)) return status;
    const HeaderRecord last = DecodeHeader(record);
    if (last.number != unfinished) return 0;  // the usual case: nothing was cut off
    const uint64_t kept = headers - 1;
    if (kept > 0) {
        if (uint16_t status = platform::SeekFile(headerFile_, (kept - 1) * kHeaderSize)) return status;
        if (uint16_t status = platform::ReadExact(headerFile_, record, kHeaderSize)) return status;
        if (DecodeHeader(record).number > info_.highest) return 0;
    }
    if (uint16_t status = platform::FileSize(indexFile_, indexBytes)) return status;
    if (uint16_t status = platform::FileSize(toIndexFile_, toIndexBytes)) return status;
    if (uint16_t status = platform::FileSize(textFile_, textBytes)) return status;
    const uint64_t indexes = indexBytes / kIndexSize, toIndexes = toIndexBytes / kToIndexSize;
    if ((indexes != kept && indexes != kept + 1) || (toIndexes != kept && toIndexes != kept + 1)) return 0;
    if (indexes == kept + 1) {
        unsigned char entry[kIndexSize];
        if (uint16_t status = platform::SeekFile(indexFile_, kept * kIndexSize)) return status;
        if (uint16_t status = platform::ReadExact(indexFile_, entry, kIndexSize)) return status;
        if (DecodeIndex(entry).number != unfinished) return 0;
    }
    const uint64_t firstByte = uint64_t{last.firstBlock} * kTextBlockSize;
    const uint64_t endByte = (uint64_t{last.firstBlock} + last.blockCount) * kTextBlockSize;
    const bool boardKnown = last.board >= 1 && last.board <= kBoardCount;
    const bool whole = indexes == kept + 1 && toIndexes == kept + 1 && last.blockCount > 0 && textBytes >= endByte &&
                       boardKnown && info_.total < 0xFFFF && info_.perBoard[last.board - 1] < 0xFFFF;
    if (whole) return CountUnfinishedMessage(last);
    // Its blocks were appended at the end of MSGTXT.BBS; more than they is not cut.
    const bool ownBlocks = textBytes > firstByte && textBytes < endByte + kTextBlockSize;
    const AppendEnds ends{kept * kIndexSize, kept * kToIndexSize, ownBlocks ? firstByte : textBytes, kept * kHeaderSize};
    const AppendEnds sizes{indexBytes, toIndexBytes, textBytes, headerBytes};
    return TakeBackAppends(ends, sizes, true);
}

// A message cut off whole is counted: what a reader may already show stays.
uint16_t HudsonArea::CountUnfinishedMessage(const HeaderRecord& last) {
    const InfoRecord counters = info_;
    info_.highest = last.number;
    info_.total = static_cast<uint16_t>(info_.total + 1);
    info_.perBoard[last.board - 1] = static_cast<uint16_t>(info_.perBoard[last.board - 1] + 1);
    if (!WriteInfo()) {
        info_ = counters;
        WriteInfo();  // a write that failed part way is put back
        return kStatusLockFailed;
    }
    return platform::FlushFile(infoFile_);
}

// Taken back from the last append to the first, the header last of all: a
// cut in the middle of this leaves what shows the next save the same. What
// was cut reaches the disk before the lock is let go.
uint16_t HudsonArea::TakeBackAppends(const AppendEnds& ends, const AppendEnds& sizes, bool stopAtFailure) {
    const struct { platform::File* file; uint64_t end, size; } appends[] = {
        {&textFile_, ends.text, sizes.text}, {&indexFile_, ends.index, sizes.index},
        {&toIndexFile_, ends.toIndex, sizes.toIndex}, {&headerFile_, ends.header, sizes.header}};
    uint16_t first = 0;
    for (const auto& append : appends) {
        if (append.size <= append.end) continue;
        uint16_t status = CutBackTo(*append.file, append.end);
        if (status && stopAtFailure) return status;
        if (!first) first = status;
    }
    uint16_t flushed = FlushAppendFiles();
    return first ? first : flushed;
}

// The header and the text blocks of the message, as the save appends them.
void HudsonArea::ComposeMessage(const OutgoingMessage& message) {
    currentBlock_ = 1;
    blockUsed_ = 0;
    text_.fill(0);
    header_ = HeaderRecord{};
    header_.from = Cut(message.fromName, kNameChars);
    header_.to = Cut(message.toName, kNameChars);
    header_.subject = Cut(message.subject, kSubjectChars);
    header_.date = FixedField(message.dateText, kDateChars, {2, 5}, '-');
    header_.time = FixedField(message.timeText, kTimeChars, {2}, ':');
    const struct { MessageAttribute attribute; uint8_t* attrs; uint8_t bit; } bits[] = {
        {kMessagePrivate, &header_.msgAttr, kAttrPrivate},
        {kMessageReceived, &header_.msgAttr, kAttrReceived},
        {kMessageLocal, &header_.msgAttr, kAttrLocal},
        {kMessageKillSent, &header_.netAttr, kNetKillSent},
        {kMessageSent, &header_.netAttr, kNetSent},
        {kMessageFileAttach, &header_.netAttr, kNetFileAttach},
        {kMessageCrash, &header_.netAttr, kNetCrash},
        {kMessageReceiptRequest, &header_.netAttr, kNetReceiptRequest},
        {kMessageAuditRequest, &header_.netAttr, kNetAuditRequest},
        {kMessageIsReceipt, &header_.netAttr, kNetIsReceipt},
        {kMessageFileRequest, &header_.netAttr, kNetFileRequest}};
    for (const auto& bit : bits)
        if (message.Has(bit.attribute)) *bit.attrs = static_cast<uint8_t>(*bit.attrs | bit.bit);
    header_.origZone = static_cast<uint8_t>(message.origin.zone & 0xFF);
    header_.origNet = message.origin.net;
    header_.origNode = message.origin.node;
    header_.destZone = static_cast<uint8_t>(message.destination.zone & 0xFF);
    header_.destNet = message.destination.net;
    header_.destNode = message.destination.node;
    if (message.kind == kNetmailMessage) {
        header_.msgAttr = static_cast<uint8_t>(header_.msgAttr | kAttrNetmail);
        // The points travel in control lines at the head of the text.
        if (message.origin.point != 0) WriteLine("\x01" "FMPT " + NumberToText(message.origin.point));
        if (message.destination.point != 0) WriteLine("\x01TOPT " + NumberToText(message.destination.point));
    }
    for (const MessageLine& line : message.lines) WriteLine(line.text);
    header_.blockCount = static_cast<uint16_t>(currentBlock_);
    Block(currentBlock_)[0] = static_cast<unsigned char>(blockUsed_);
    header_.board = static_cast<uint8_t>(board_ & 0xFF);
}

void HudsonArea::WriteChar(char c) {
    if (currentBlock_ == kMessageBlocks && blockUsed_ == kBlockChars) return;  // the text is full
    if (blockUsed_ == kBlockChars) {
        Block(currentBlock_)[0] = kBlockChars;
        ++currentBlock_;
        blockUsed_ = 0;
    }
    ++blockUsed_;
    Block(currentBlock_)[blockUsed_] = static_cast<unsigned char>(c);
}

void HudsonArea::WriteLine(const std::string& text) {
    for (char c : text) WriteChar(c);
    WriteChar('\r');
}

uint16_t HudsonArea::MoveToEnds(uint64_t records[4]) {
    const std::pair<platform::File*, size_t> files[] = {
        {&indexFile_, kIndexSize}, {&toIndexFile_, kToIndexSize}, {&textFile_, kTextBlockSize},
        {&headerFile_, kHeaderSize}};
    for (int i = 0; i < 4; ++i) {
        auto [file, recordSize] = files[i];
        uint64_t size = 0;
        if (uint16_t status = platform::FileSize(*file, size)) return status;
        // A torn tail is no record: the next record starts where the last whole one ends.
        records[i] = size / recordSize;
        if (uint16_t status = platform::SeekFile(*file, records[i] * recordSize)) return status;
    }
    return 0;
}

// Another node may have filled the base while this one waited for the lock,
// and the first block must stay within 16 bits; nor may a number or a
// counter wrap.
uint16_t HudsonArea::CheckRoom(const uint64_t records[4]) const {
    if (records[2] > kMaxBaseBlocks) return kStatusBaseFull;
    if (!NumbersLeft()) return kStatusNumbersUsedUp;
    return 0;
}

// Numbers the message and appends its header, its index records and its text.
uint16_t HudsonArea::AppendMessage(const uint64_t records[4]) {
    header_.firstBlock = static_cast<uint16_t>(records[2]);
    info_.highest = static_cast<uint16_t>(info_.highest + 1);
    header_.number = info_.highest;
    info_.total = static_cast<uint16_t>(info_.total + 1);
    info_.perBoard[board_ - 1] = static_cast<uint16_t>(info_.perBoard[board_ - 1] + 1);
    unsigned char record[kHeaderSize];
    EncodeHeader(header_, record);
    if (!RetryingWrite(headerFile_, record, kHeaderSize)) return lastIoStatus;
    // MSGTOIDX.BBS holds the header's To field byte for byte.
    if (!RetryingWrite(toIndexFile_, record + kHeaderTo, kToIndexSize)) return lastIoStatus;
    unsigned char entry[kIndexSize];
    EncodeIndex(IndexRecord{header_.number, header_.board}, entry);
    if (!RetryingWrite(indexFile_, entry, kIndexSize)) return lastIoStatus;
    if (!RetryingWrite(textFile_, text_.data(), static_cast<size_t>(currentBlock_) * kTextBlockSize))
        return lastIoStatus;
    return 0;
}

uint16_t HudsonArea::SaveMessage(const OutgoingMessage& message, uint32_t& number) {
    number = 0;
    if (board_ < 1 || board_ > kBoardCount) return kStatusBoardOutOfRange;  // no counter to raise
    uint64_t textSize = 0;
    if (uint16_t status = platform::FileSize(textFile_, textSize)) return status;
    if (textSize / kTextBlockSize > kMaxBaseBlocks) return kStatusBaseFull;
    ComposeMessage(message);

    if (!LockArea()) return kStatusLockFailed;
    // Until the message is stored or taken back, a signal that would end the
    // run waits; what cannot wait (a kill, a power cut) the next save takes back.
    platform::HoldEndingSignals();

    // Everything below happens under the lock. A failure takes back what this
    // save appended, so the base keeps whole messages and its counters.
    uint16_t status = SettleUnfinishedSave();
    const InfoRecord counters = info_;
    uint64_t records[4] = {0, 0, 0, 0};
    if (!status) status = MoveToEnds(records);
    if (!status) status = CheckRoom(records);
    const bool appending = status == 0;
    if (!status) status = AppendMessage(records);
    // The appends are on the disk before the counters that make them part of
    // the base, so that no disk order after a power cut counts a message
    // whose header or text is not there.
    if (!status) status = FlushAppendFiles();
    // The counters are written before the lock is let go, so that a message
    // whose counters never reached MSGINFO.BBS is taken back like the rest:
    // left in place, its number would be given again by the next save.
    const bool infoTried = status == 0;
    if (!status && !WriteInfo()) status = kStatusLockFailed;

    if (status) {
        if (appending) {
            // Each file is cut however far its append got.
            const AppendEnds ends{records[0] * kIndexSize, records[1] * kToIndexSize, records[2] * kTextBlockSize,
                                  records[3] * kHeaderSize};
            const AppendEnds unknown{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
            TakeBackAppends(ends, unknown, false);
        }
        info_ = counters;
        // A write of the counters that failed part way is put back as it was;
        // otherwise MSGINFO.BBS is not written, and the next lock reads it anew.
        if (infoTried) WriteInfo();
        ReleaseLock();
        platform::ReleaseEndingSignals();
        return status;
    }
    // The counters reach the disk before the lock that guards them is let go.
    status = platform::FlushFile(infoFile_);
    if (!ReleaseLock() && !status) status = kStatusLockFailed;
    platform::ReleaseEndingSignals();
    number = header_.number;
    return status;
}
