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
platform::Status PlaceNewFile(const std::string& name, const void* bytes, size_t count) {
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
        if (!RetryingReset(*file, *name, platform::OpenMode::ReadWrite).ok()) {
            CloseFiles();
            return false;
        }
    }
    uint64_t infoSize = 0, headerSize = 0, indexSize = 0, toIndexSize = 0;
    const bool measured = platform::FileSize(infoFile_, infoSize).ok() &&
                          platform::FileSize(headerFile_, headerSize).ok() &&
                          platform::FileSize(indexFile_, indexSize).ok() &&
                          platform::FileSize(toIndexFile_, toIndexSize).ok();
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
        if (FileExists(*name) && (!platform::FileSizeByName(*name, size).ok() || size != 0)) return false;
    }
    return true;
}

platform::Status HudsonArea::OpenArea() {
    // Boards 1 to 200 have counters; any other board is refused before a
    // file is made or changed.
    if (board_ < 1 || board_ > kBoardCount)
        return platform::Refused(platform::Refusal::kBoardOutOfRange, "opening", directory_);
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
            } else if (uint64_t infoSize = 0; AllFilesThere() && platform::FileSizeByName(infoName_, infoSize).ok() &&
                                                infoSize == kInfoSize) {
                // Another node appends MSGHDR.BBS before its indexes, and a save
                // cut off leaves some of its appends: the sizes are taken again
                // under the base lock, where no writer is half way and what a
                // cut-off save left is taken back first.
                check = kFilesGood;
                checkUnderLock = true;
            }
        }
        if (check == kFilesDisagree) return platform::Refused(platform::Refusal::kFilesDisagree, "opening", directory_);
        if (check == kFilesMissing) {
            if (platform::Status status = CreateArea()) return status;
        }
    }
    platform::Status status;
    const std::pair<platform::File*, const std::string*> files[] = {
        {&indexFile_, &indexName_}, {&toIndexFile_, &toIndexName_}, {&textFile_, &textName_},
        {&headerFile_, &headerName_}, {&infoFile_, &infoName_}};
    if (!opened)
        for (const auto& [file, name] : files)
            if (platform::Status reset = RetryingReset(*file, *name, platform::OpenMode::ReadWrite)) status = reset;
    if (status.ok()) status = ReadInfo();
    if (status.ok() && checkUnderLock) {
        status = LockArea();
        if (status.ok()) {
            platform::HoldEndingSignals();
            status = SettleUnfinishedSave();
            if (status.ok() && CheckFiles() != kFilesGood)
                status = platform::Refused(platform::Refusal::kFilesDisagree, "opening", directory_);
            // Nothing was written under it that the release could lose.
            ReleaseLock().Ignore();
            platform::ReleaseEndingSignals();
        }
    }
    if (!status.ok()) CloseFiles();
    open_ = status.ok();
    return status;
}

void HudsonArea::CloseFiles() {
    for (platform::File* file : {&indexFile_, &toIndexFile_, &textFile_, &headerFile_, &infoFile_})
        // Closed after a failure or by an owner that did not close: what
        // was written was flushed or taken back before.
        if (file->IsOpen()) platform::CloseFile(*file).Ignore();
    open_ = false;
    locked_ = false;  // closing MSGINFO.BBS gave its lock back
}

platform::Status HudsonArea::CloseArea() {
    if (!open_) return platform::Succeeded();
    platform::Status status;
    for (platform::File* file : {&indexFile_, &toIndexFile_, &textFile_, &headerFile_, &infoFile_})
        status = platform::FirstFailure(status, platform::CloseFile(*file));
    open_ = false;
    locked_ = false;
    return status;
}

platform::Status HudsonArea::CreateArea() {
    platform::Status status;
    if (!platform::DirectoryExists(directory_)) {
        MakeDirectoriesAbove(directory_);
        if (!platform::DirectoryExists(directory_))
            status = platform::Refused(platform::Refusal::kNoDirectory, "creating", directory_);
    }
    // MSGINFO.BBS comes last and whole, so that a base is never seen with
    // its counters missing; no file another node already made is replaced.
    for (const std::string* name : {&indexName_, &toIndexName_, &headerName_, &textName_})
        status = platform::FirstFailure(status, PlaceNewFile(*name, "", 0));
    // Placed only beside all four others: a base without it, whose other
    // files hold nothing, is completed by the next open, while one with it
    // and a file missing would be refused for good.
    if (status) return status;
    InfoRecord empty;
    empty.lowest = 1;
    unsigned char record[kInfoSize];
    EncodeInfo(empty, record);
    return PlaceNewFile(infoName_, record, kInfoSize);
}

bool HudsonArea::AreaExists() { return CheckFiles() != kFilesMissing; }

platform::Status HudsonArea::LockArea() {
    if (locked_) return platform::Succeeded();
    if (platform::Status status = LockRange(infoFile_, kLockOffset, kLockLength)) return status;
    if (platform::Status status = ReadInfo()) {
        // No lock is kept that the flag does not show; the read's failure is the one to tell.
        UnlockRange(infoFile_, kLockOffset, kLockLength).Ignore();
        return status;
    }
    locked_ = true;
    return platform::Succeeded();
}

platform::Status HudsonArea::ReadInfo() {
    unsigned char record[kInfoSize];
    size_t got = 0;
    platform::Status status = platform::SeekFile(infoFile_, 0);
    if (!status) status = RetryingRead(infoFile_, record, kInfoSize, got);
    if (!status && got != kInfoSize) status = platform::Failed(platform::kDosDiskReadError, "reading", infoName_);
    if (!status) info_ = DecodeInfo(record);
    return status;
}

platform::Status HudsonArea::WriteInfo() {
    unsigned char record[kInfoSize];
    EncodeInfo(info_, record);
    if (platform::Status status = platform::SeekFile(infoFile_, 0)) return status;
    return RetryingWrite(infoFile_, record, kInfoSize);
}

platform::Status HudsonArea::ReleaseLock() {
    locked_ = false;
    return UnlockRange(infoFile_, kLockOffset, kLockLength);
}

platform::Status HudsonArea::FlushAppendFiles() {
    for (platform::File* file : {&textFile_, &headerFile_, &toIndexFile_, &indexFile_})
        if (platform::Status status = platform::FlushFile(*file)) return status;
    return platform::Succeeded();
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
platform::Status HudsonArea::SettleUnfinishedSave() {
    const uint32_t unfinished = uint32_t{info_.highest} + 1;  // the number such a save gave
    uint64_t headerBytes = 0, indexBytes = 0, toIndexBytes = 0, textBytes = 0;
    if (platform::Status status = platform::FileSize(headerFile_, headerBytes)) return status;
    const uint64_t headers = headerBytes / kHeaderSize;
    if (headers == 0 || unfinished > 0xFFFF) return platform::Succeeded();
    unsigned char record[kHeaderSize];
    if (platform::Status status = platform::SeekFile(headerFile_, (headers - 1) * kHeaderSize)) return status;
    if (platform::Status status = platform::ReadExact(headerFile_, record, kHeaderSize)) return status;
    const HeaderRecord last = DecodeHeader(record);
    if (last.number != unfinished) return platform::Succeeded();  // the usual case: nothing was cut off
    const uint64_t kept = headers - 1;
    if (kept > 0) {
        if (platform::Status status = platform::SeekFile(headerFile_, (kept - 1) * kHeaderSize)) return status;
        if (platform::Status status = platform::ReadExact(headerFile_, record, kHeaderSize)) return status;
        if (DecodeHeader(record).number > info_.highest) return platform::Succeeded();
    }
    if (platform::Status status = platform::FileSize(indexFile_, indexBytes)) return status;
    if (platform::Status status = platform::FileSize(toIndexFile_, toIndexBytes)) return status;
    if (platform::Status status = platform::FileSize(textFile_, textBytes)) return status;
    const uint64_t indexes = indexBytes / kIndexSize, toIndexes = toIndexBytes / kToIndexSize;
    if ((indexes != kept && indexes != kept + 1) || (toIndexes != kept && toIndexes != kept + 1))
        return platform::Succeeded();
    if (indexes == kept + 1) {
        unsigned char entry[kIndexSize];
        if (platform::Status status = platform::SeekFile(indexFile_, kept * kIndexSize)) return status;
        if (platform::Status status = platform::ReadExact(indexFile_, entry, kIndexSize)) return status;
        if (DecodeIndex(entry).number != unfinished) return platform::Succeeded();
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
platform::Status HudsonArea::CountUnfinishedMessage(const HeaderRecord& last) {
    const InfoRecord counters = info_;
    info_.highest = last.number;
    info_.total = static_cast<uint16_t>(info_.total + 1);
    info_.perBoard[last.board - 1] = static_cast<uint16_t>(info_.perBoard[last.board - 1] + 1);
    if (platform::Status status = WriteInfo()) {
        info_ = counters;
        // A write that failed part way is put back; the first failure is the one to tell.
        WriteInfo().Ignore();
        return status;
    }
    return platform::FlushFile(infoFile_);
}

// Taken back from the last append to the first, the header last of all: a
// cut in the middle of this leaves what shows the next save the same. What
// was cut reaches the disk before the lock is let go.
platform::Status HudsonArea::TakeBackAppends(const AppendEnds& ends, const AppendEnds& sizes, bool stopAtFailure) {
    const struct { platform::File* file; uint64_t end, size; } appends[] = {
        {&textFile_, ends.text, sizes.text}, {&indexFile_, ends.index, sizes.index},
        {&toIndexFile_, ends.toIndex, sizes.toIndex}, {&headerFile_, ends.header, sizes.header}};
    platform::Status first;
    for (const auto& append : appends) {
        if (append.size <= append.end) continue;
        platform::Status status = CutBackTo(*append.file, append.end);
        if (status && stopAtFailure) return status;
        first = platform::FirstFailure(first, status);
    }
    return platform::FirstFailure(first, FlushAppendFiles());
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

platform::Status HudsonArea::MoveToEnds(uint64_t records[4]) {
    const std::pair<platform::File*, size_t> files[] = {
        {&indexFile_, kIndexSize}, {&toIndexFile_, kToIndexSize}, {&textFile_, kTextBlockSize},
        {&headerFile_, kHeaderSize}};
    for (int i = 0; i < 4; ++i) {
        auto [file, recordSize] = files[i];
        uint64_t size = 0;
        if (platform::Status status = platform::FileSize(*file, size)) return status;
        // A torn tail is no record: the next record starts where the last whole one ends.
        records[i] = size / recordSize;
        if (platform::Status status = platform::SeekFile(*file, records[i] * recordSize)) return status;
    }
    return platform::Succeeded();
}

// Another node may have filled the base while this one waited for the lock,
// and the first block must stay within 16 bits; nor may a number or a
// counter wrap.
platform::Status HudsonArea::CheckRoom(const uint64_t records[4]) const {
    if (records[2] > kMaxBaseBlocks) return platform::Refused(platform::Refusal::kBaseFull, "saving", textName_);
    if (!NumbersLeft()) return platform::Refused(platform::Refusal::kNumbersUsedUp, "saving", infoName_);
    return platform::Succeeded();
}

// Numbers the message and appends its header, its index records and its text.
platform::Status HudsonArea::AppendMessage(const uint64_t records[4]) {
    header_.firstBlock = static_cast<uint16_t>(records[2]);
    info_.highest = static_cast<uint16_t>(info_.highest + 1);
    header_.number = info_.highest;
    info_.total = static_cast<uint16_t>(info_.total + 1);
    info_.perBoard[board_ - 1] = static_cast<uint16_t>(info_.perBoard[board_ - 1] + 1);
    unsigned char record[kHeaderSize];
    EncodeHeader(header_, record);
    if (platform::Status status = RetryingWrite(headerFile_, record, kHeaderSize)) return status;
    // MSGTOIDX.BBS holds the header's To field byte for byte.
    if (platform::Status status = RetryingWrite(toIndexFile_, record + kHeaderTo, kToIndexSize)) return status;
    unsigned char entry[kIndexSize];
    EncodeIndex(IndexRecord{header_.number, header_.board}, entry);
    if (platform::Status status = RetryingWrite(indexFile_, entry, kIndexSize)) return status;
    return RetryingWrite(textFile_, text_.data(), static_cast<size_t>(currentBlock_) * kTextBlockSize);
}

platform::Status HudsonArea::SaveMessage(const OutgoingMessage& message, uint32_t& number) {
    number = 0;
    if (board_ < 1 || board_ > kBoardCount)  // no counter to raise
        return platform::Refused(platform::Refusal::kBoardOutOfRange, "saving", directory_);
    uint64_t textSize = 0;
    if (platform::Status status = platform::FileSize(textFile_, textSize)) return status;
    if (textSize / kTextBlockSize > kMaxBaseBlocks)
        return platform::Refused(platform::Refusal::kBaseFull, "saving", textName_);
    ComposeMessage(message);

    if (platform::Status status = LockArea()) return status;
    // Until the message is stored or taken back, a signal that would end the
    // run waits; what cannot wait (a kill, a power cut) the next save takes back.
    platform::HoldEndingSignals();

    // Everything below happens under the lock. A failure takes back what this
    // save appended, so the base keeps whole messages and its counters.
    platform::Status status = SettleUnfinishedSave();
    const InfoRecord counters = info_;
    uint64_t records[4] = {0, 0, 0, 0};
    if (!status) status = MoveToEnds(records);
    if (!status) status = CheckRoom(records);
    const bool appending = status.ok();
    if (!status) status = AppendMessage(records);
    // The appends are on the disk before the counters that make them part of
    // the base, so that no disk order after a power cut counts a message
    // whose header or text is not there.
    if (!status) status = FlushAppendFiles();
    // The counters are written before the lock is let go, so that a message
    // whose counters never reached MSGINFO.BBS is taken back like the rest:
    // left in place, its number would be given again by the next save.
    const bool infoTried = status.ok();
    if (!status) status = WriteInfo();

    if (status) {
        if (appending) {
            // Each file is cut however far its append got.
            const AppendEnds ends{records[0] * kIndexSize, records[1] * kToIndexSize, records[2] * kTextBlockSize,
                                  records[3] * kHeaderSize};
            const AppendEnds unknown{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
            // What a cut leaves over, the next save settles: the save's own failure is the one to tell.
            TakeBackAppends(ends, unknown, false).Ignore();
        }
        info_ = counters;
        // A write of the counters that failed part way is put back as it was;
        // otherwise MSGINFO.BBS is not written, and the next lock reads it anew.
        if (infoTried) WriteInfo().Ignore();
        ReleaseLock().Ignore();  // the lock goes with the handle at the latest
        platform::ReleaseEndingSignals();
        return status;
    }
    // The counters reach the disk before the lock that guards them is let go.
    status = platform::FlushFile(infoFile_);
    status = platform::FirstFailure(status, ReleaseLock());
    platform::ReleaseEndingSignals();
    number = header_.number;
    return status;
}
