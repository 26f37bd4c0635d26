#include "msgbase/jam_area.h"

#include <algorithm>

#include "base/text.h"
#include "platform/host_process.h"

namespace {

uint32_t UnixSecondsNow() { return UnixSeconds(UnpackDateTime(PackedNow())); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text of a control line after its keyword: leading colons, then blanks
// at both ends removed.
std::string KludgeValue(const std::string& line, size_t from) {
    std::string value = from < line.size() ? line.substr(from) : std::string();
    return StripChar(StripChar(value, ':', StripWhere::Start), ' ', StripWhere::Both);
}

platform::Status AppendBlock(platform::File& file, const void* data, size_t count) {
    if (platform::Status status = platform::SeekToEnd(file)) return status;
    return platform::WriteFile(file, data, count);
}

platform::Status WriteAt(platform::File& file, uint64_t offset, const void* data, size_t count) {
    if (platform::Status status = platform::SeekFile(file, offset)) return status;
    return platform::WriteFile(file, data, count);
}

platform::Status ReadAt(platform::File& file, uint64_t offset, void* data, size_t count) {
    if (platform::Status status = platform::SeekFile(file, offset)) return status;
    return platform::ReadExact(file, data, count);
}

// An index record written and on the disk before the next step relies on it.
platform::Status WriteIndexRecord(platform::File& file, uint64_t record, const jam::IndexRecord& index) {
    unsigned char bytes[jam::kIndexRecordSize];
    jam::EncodeIndex(index, bytes);
    if (platform::Status status = WriteAt(file, record * jam::kIndexRecordSize, bytes, sizeof bytes)) return status;
    return platform::FlushFile(file);
}

// The fixed header at `offset`, when a whole one with its subfields lies
// there inside the file's `fileSize` bytes.
bool ReadWholeHeader(platform::File& file, uint64_t offset, uint64_t fileSize, jam::MessageHeader& header,
                     platform::Status& status) {
    status = platform::Succeeded();
    if (offset < jam::kHeaderInfoSize || offset + jam::kFixedHeaderSize > fileSize) return false;
    unsigned char bytes[jam::kFixedHeaderSize];
    status = ReadAt(file, offset, bytes, sizeof bytes);
    if (status) return false;
    header = jam::DecodeMessageHeader(bytes);
    return header.signature == jam::kSignature &&
           offset + jam::kFixedHeaderSize + header.subfieldLength <= fileSize;
}

// The index CRC a header's recipient subfield gives (that of the empty
// name when it has none).
platform::Status RecipientCrcOf(platform::File& file, uint64_t offset, const jam::MessageHeader& header, uint32_t& crc) {
    crc = LowerCaseCrc32("");
    if (header.subfieldLength > jam::kSubfieldRoom) return platform::Succeeded();  // none of ours
    std::string subfields(header.subfieldLength, '\0');
    if (platform::Status status = ReadAt(file, offset + jam::kFixedHeaderSize, subfields.data(), subfields.size()))
        return status;
    const auto* bytes = reinterpret_cast<const unsigned char*>(subfields.data());
    for (size_t at = 0; at + jam::kSubfieldHeadSize <= subfields.size();) {
        jam::SubfieldHead head = jam::DecodeSubfieldHead(bytes + at);
        at += jam::kSubfieldHeadSize;
        if (head.dataLength > subfields.size() - at) break;
        if (head.id == jam::kSubReceiverName) {
            crc = LowerCaseCrc32(subfields.substr(at, head.dataLength));
            break;
        }
        at += head.dataLength;
    }
    return platform::Succeeded();
}

}  // namespace

// A message begun and never saved leaves no scratch file behind; files that
// a failed open left open are closed.
JamArea::~JamArea() {
    DropScratchFile();
    // Left open only by a failure: every write was flushed or taken back before.
    for (platform::File* file : {&headerFile_, &textFile_, &indexFile_})
        if (file->IsOpen()) platform::CloseFile(*file).Ignore();
}

// A host path is never cut, so the DOS limit of 124 characters does not apply.
JamArea::JamArea(const std::string& place) : basePath_(place) {}

bool JamArea::AreaExists() { return ::FileExists(basePath_ + ".JHR"); }

platform::Status JamArea::ReadHeaderInfo() {
    std::array<unsigned char, jam::kHeaderInfoSize> bytes;
    if (platform::Status status = platform::ReadExact(headerFile_, bytes.data(), bytes.size())) return status;
    info_ = jam::DecodeHeaderInfo(bytes.data());
    return platform::Succeeded();
}

platform::Status JamArea::WriteHeaderInfo() {
    std::array<unsigned char, jam::kHeaderInfoSize> bytes;
    jam::EncodeHeaderInfo(info_, bytes.data());
    return WriteAt(headerFile_, 0, bytes.data(), bytes.size());
}

platform::Status JamArea::OpenArea() {
    platform::Status status = platform::OpenFile(headerFile_, basePath_ + ".JHR", platform::OpenMode::ReadWrite);
    if (!status) status = ReadHeaderInfo();
    if (!status) status = platform::OpenFile(textFile_, basePath_ + ".JDT", platform::OpenMode::ReadWrite);
    if (!status) status = platform::OpenFile(indexFile_, basePath_ + ".JDX", platform::OpenMode::ReadWrite);
    return status;
}

platform::Status JamArea::CloseArea() {
    platform::Status first;
    for (platform::File* file : {&headerFile_, &textFile_, &indexFile_})
        first = platform::FirstFailure(first, platform::CloseFile(*file));
    return first;
}

platform::Status JamArea::CreateArea() {
    // The header info lives inside the area object, so there is no separate
    // allocation that could fail here.
    MakeDirectoriesAbove(basePath_);
    jam::HeaderInfo info;
    info.created = UnixSecondsNow();
    info.passwordCrc = jam::kNoCrc;
    info.baseMessageNumber = 1;
    std::string bytes(jam::kHeaderInfoSize, '\0');
    jam::EncodeHeaderInfo(info, reinterpret_cast<unsigned char*>(bytes.data()));
    // Each file appears whole and never replaces one that is there (another
    // node may be making the same base); .JHR, by which the base is found,
    // comes last.
    bool created = false;
    for (const char* extension : {".JLR", ".JDT", ".JDX"})
        if (platform::Status status = platform::CreateFileOnce(basePath_ + extension, std::string(), created))
            return status;
    return platform::CreateFileOnce(basePath_ + ".JHR", bytes, created);
}

platform::Status JamArea::LockArea() {
    if (locked_) return platform::Succeeded();
    if (platform::Status status = ::LockRange(headerFile_, 0, 1)) return status;
    // Other writers may have raised the counters since we last looked.
    platform::Status status = platform::SeekFile(headerFile_, 0);
    if (!status) status = ReadHeaderInfo();
    if (status) {
        // Nothing was written under it; the read's failure is the one to tell.
        ::UnlockRange(headerFile_, 0, 1).Ignore();
        return status;
    }
    locked_ = true;
    return platform::Succeeded();
}

// The release writes back header info that changed under the lock and has
// it on the disk before another writer may read it.
platform::Status JamArea::ReleaseLock() {
    if (!locked_) return platform::Succeeded();
    locked_ = false;
    platform::Status status;
    if (infoChanged_) {
        status = WriteHeaderInfo();
        if (!status) status = platform::FlushFile(headerFile_);
        infoChanged_ = false;
    }
    return platform::FirstFailure(status, ::UnlockRange(headerFile_, 0, 1));
}

void JamArea::SetAttribute(uint32_t bit, bool on) {
    header_.attributes = on ? (header_.attributes | bit) : (header_.attributes & ~bit);
}

void JamArea::BeginMessage() {
    DropScratchFile();
    textLength_ = 0;
    bufferStart_ = 0;
    scratchStatus_ = platform::Succeeded();
    header_ = jam::MessageHeader{};
    subfields_.fill(0);
    header_.msgIdCrc = jam::kNoCrc;
    header_.replyCrc = jam::kNoCrc;
    header_.passwordCrc = jam::kNoCrc;
    sender_.clear();
    recipient_.clear();
    subject_.clear();
    dest_ = FidoAddress{};
    orig_ = FidoAddress{};
}

// The message in the header, its subfields and the text.
void JamArea::ComposeMessage(const OutgoingMessage& message) {
    BeginMessage();
    kind_ = message.kind;
    orig_ = message.origin;
    dest_ = message.destination;
    for (const MessageLine& line : message.lines) {
        if (line.control) WriteKludge(line.text);
        else WriteLine(line.text);
    }
    sender_ = Cut(message.fromName, jam::kNameLength);
    recipient_ = Cut(message.toName, jam::kNameLength);
    subject_ = Cut(message.subject, jam::kSubjectLength);
    dateText_ = Cut(message.dateText, 8);
    timeText_ = Cut(message.timeText, 5);
    // JAM has no bit for a receipt.
    const struct { MessageAttribute attribute; uint32_t bit; } bits[] = {
        {kMessageLocal, jam::kAttrLocal}, {kMessageReceived, jam::kAttrReceived},
        {kMessagePrivate, jam::kAttrPrivate}, {kMessageCrash, jam::kAttrCrash},
        {kMessageKillSent, jam::kAttrKillSent}, {kMessageSent, jam::kAttrSent},
        {kMessageFileAttach, jam::kAttrFileAttach}, {kMessageReceiptRequest, jam::kAttrReceiptRequest},
        {kMessageAuditRequest, jam::kAttrAuditRequest}, {kMessageFileRequest, jam::kAttrFileRequest}};
    for (const auto& bit : bits) SetAttribute(bit.bit, message.Has(bit.attribute));
}

void JamArea::WriteLine(const std::string& text) {
    for (char c : text) WriteChar(c);
    WriteChar('\r');
}

void JamArea::WriteChar(char c) {
    if (textLength_ - bufferStart_ >= jam::kTextBufferSize) SpillBuffer();
    textBuffer_[textLength_ - bufferStart_] = c;
    ++textLength_;
}

// Moves the full buffer to the scratch file. The first failure of the scratch
// file is kept, so that the save reports it however many blocks follow.
void JamArea::SpillBuffer() {
    if (bufferStart_ == 0) {
        // Made new under a name the system picks, so that no file of that
        // name that appeared meanwhile is ever opened or cut.
        if (platform::Status status = platform::CreateUniqueFile("", scratchFile_, scratchName_)) {
            scratchStatus_ = status.During("creating", platform::FullPath(""));
            scratchName_.clear();
        }
    }
    if (!scratchStatus_)
        scratchStatus_ = platform::WriteFile(scratchFile_, textBuffer_.data(), jam::kTextBufferSize);
    bufferStart_ = textLength_;
}

void JamArea::DropScratchFile() {
    // The scratch file served its save, whatever became of it; one that
    // cannot be erased is only a stray file in the current directory.
    if (scratchFile_.IsOpen()) platform::CloseFile(scratchFile_).Ignore();
    if (!scratchName_.empty()) platform::EraseFile(scratchName_).Ignore();
    scratchName_.clear();
}

void JamArea::AddSubfield(uint16_t id, const std::string& data) {
    uint32_t used = header_.subfieldLength;
    if (used + jam::kSubfieldHeadSize + data.size() >= jam::kSubfieldRoom) return;
    unsigned char* at = subfields_.data() + used;
    jam::SubfieldHead head;
    head.id = id;
    head.dataLength = static_cast<uint32_t>(data.size());
    jam::EncodeSubfieldHead(head, at);
    std::copy(data.begin(), data.end(), at + jam::kSubfieldHeadSize);
    header_.subfieldLength = used + static_cast<uint32_t>(jam::kSubfieldHeadSize + data.size());
}

// Control lines travel in subfields, never in the text.
void JamArea::WriteKludge(const std::string& text) {
    std::string line = text;
    if (!line.empty() && line[0] == '\x01') line.erase(0, 1);
    if (StartsWith(line, "PID")) {
        AddSubfield(jam::kSubPid, Cut(KludgeValue(line, 3), jam::kPidLength));
    } else if (StartsWith(line, "MSGID")) {
        std::string value = Cut(KludgeValue(line, 5), jam::kMsgIdLength);
        AddSubfield(jam::kSubMsgId, value);
        header_.msgIdCrc = LowerCaseCrc32(value);
    } else if (StartsWith(line, "INTL") || StartsWith(line, "TOPT") || StartsWith(line, "FMPT")) {
        // The addresses travel in their own subfields.
    } else if (StartsWith(line, "REPLY")) {
        std::string value = Cut(KludgeValue(line, 7), jam::kMsgIdLength);
        AddSubfield(jam::kSubReplyId, value);
        header_.replyCrc = LowerCaseCrc32(value);
    } else if (StartsWith(line, "PATH")) {
        AddSubfield(jam::kSubPath, KludgeValue(line, 4));
    } else {
        AddSubfield(jam::kSubFtsKludge, StripChar(line, ' ', StripWhere::Both));
    }
}

// Appends the message's text to .JDT, from the buffer or through the scratch
// file; the scratch file is gone afterwards whatever happened.
platform::Status JamArea::AppendText() {
    if (bufferStart_ == 0) return AppendBlock(textFile_, textBuffer_.data(), textLength_);
    platform::Status status = scratchStatus_;
    if (!status) status = platform::WriteFile(scratchFile_, textBuffer_.data(), textLength_ - bufferStart_);
    if (!status) status = platform::SeekFile(scratchFile_, 0);
    if (!status) status = platform::SeekToEnd(textFile_);
    std::array<char, jam::kCopyBlockSize> block;
    while (!status) {
        size_t got = 0;
        status = platform::ReadFile(scratchFile_, block.data(), block.size(), got);
        if (status || got == 0) break;
        status = platform::WriteFile(textFile_, block.data(), got);
    }
    DropScratchFile();
    return status;
}

platform::Status JamArea::SaveMessage(const OutgoingMessage& message, uint32_t& number) {
    number = 0;
    ComposeMessage(message);
    header_.signature = jam::kSignature;
    header_.revision = jam::kRevision;
    switch (kind_) {
        case kLocalMessage: SetAttribute(jam::kAttrTypeLocal, true); break;
        case kEchoMessage: SetAttribute(jam::kAttrTypeEcho, true); break;
        case kNetmailMessage: SetAttribute(jam::kAttrTypeNetmail, true); break;
        default: break;
    }
    header_.dateProcessed = UnixSecondsNow();
    header_.dateWritten = UnixSeconds(DateTimeFromTexts(dateText_, timeText_));

    if (platform::Status status = LockArea()) return status;
    // A signal that ends the run waits until the save is finished or taken back.
    platform::HoldEndingSignals();
    platform::Status status = StoreUnderLock();
    platform::Status unlocked = ReleaseLock();
    platform::ReleaseEndingSignals();
    if (!status) number = header_.messageNumber;
    return platform::FirstFailure(status, unlocked);
}

// A save that was cut off (a kill, a power cut) is recognised under the lock
// by what it leaves at the ends of the files, as the steps of StoreUnderLock
// go: text at the end of .JDT that no header reaches (left there: it does no
// harm); a header, or part of one, past the header of the last index record,
// numbered for the next message (cut away); the last index record still
// carrying the modification counter where the recipient's CRC belongs (the
// save is finished: the counters raised when the header info does not show
// them yet, then the true record written); a torn index record (cut away).
platform::Status JamArea::SettleInterruptedSave(uint64_t indexSize, uint64_t& records, uint64_t& headerSize) {
    records = indexSize / jam::kIndexRecordSize;
    platform::Status status;
    if (indexSize % jam::kIndexRecordSize != 0) {
        status = CutBackTo(indexFile_, records * jam::kIndexRecordSize);
        if (!status) status = platform::FlushFile(indexFile_);
        if (status) return status;
    }
    uint64_t committedEnd = jam::kHeaderInfoSize;
    if (records > 0) {
        unsigned char bytes[jam::kIndexRecordSize];
        status = ReadAt(indexFile_, (records - 1) * jam::kIndexRecordSize, bytes, sizeof bytes);
        if (status) return status;
        const jam::IndexRecord last = jam::DecodeIndex(bytes);
        jam::MessageHeader header;
        // An index record that reaches no whole header of the last number
        // is none of ours; what lies past it is not touched.
        if (!ReadWholeHeader(headerFile_, last.headerOffset, headerSize, header, status)) return status;
        if (header.messageNumber != uint64_t{info_.baseMessageNumber} + records - 1) return platform::Succeeded();
        committedEnd = last.headerOffset + jam::kFixedHeaderSize + header.subfieldLength;
        const bool countersShowIt = info_.modCounter > 0 && last.toCrc == info_.modCounter - 1;
        if (last.toCrc == info_.modCounter || countersShowIt) {
            uint32_t recipientCrc = 0;
            status = RecipientCrcOf(headerFile_, last.headerOffset, header, recipientCrc);
            if (status) return status;
            if (recipientCrc != last.toCrc) {
                if (!countersShowIt) {
                    ++info_.activeMessages;
                    ++info_.modCounter;
                    status = WriteHeaderInfo();
                    if (!status) status = platform::FlushFile(headerFile_);
                    if (status) return status;
                }
                status = WriteIndexRecord(indexFile_, records - 1, {recipientCrc, last.headerOffset});
                if (status) return status;
            }
        }
    }
    if (headerSize > committedEnd) {
        bool orphan = headerSize - committedEnd < jam::kFixedHeaderSize;
        if (!orphan) {
            unsigned char bytes[jam::kFixedHeaderSize];
            status = ReadAt(headerFile_, committedEnd, bytes, sizeof bytes);
            if (status) return status;
            const jam::MessageHeader header = jam::DecodeMessageHeader(bytes);
            orphan = header.signature == jam::kSignature &&
                     header.messageNumber >= uint64_t{info_.baseMessageNumber} + records;
        }
        if (orphan) {
            status = CutBackTo(headerFile_, committedEnd);
            if (!status) status = platform::FlushFile(headerFile_);
            if (status) return status;
            headerSize = committedEnd;
        }
    }
    return platform::Succeeded();
}

// Appends the message in an order that a cut at any point leaves something
// SettleInterruptedSave can finish or take away: the text, the header, then
// the index record marked with the modification counter as it stands, the
// raised counters, and last the true index record. Each step is on the disk
// before the next. A failed step takes back the index record, the header
// and the counters, so that a failed save never leaves a message stored.
platform::Status JamArea::StoreUnderLock() {
    uint64_t textSize = 0, headerSize = 0, indexSize = 0, records = 0;
    platform::Status status = platform::FileSize(textFile_, textSize);
    if (!status) status = platform::FileSize(headerFile_, headerSize);
    if (!status) status = platform::FileSize(indexFile_, indexSize);
    if (!status) status = SettleInterruptedSave(indexSize, records, headerSize);
    if (status) return status;

    const uint32_t ownSubfields = header_.subfieldLength;
    if (!recipient_.empty()) AddSubfield(jam::kSubReceiverName, recipient_);
    if (!sender_.empty()) AddSubfield(jam::kSubSenderName, sender_);
    if (!subject_.empty()) AddSubfield((header_.attributes & jam::kAttrFileRequest) != 0 ? jam::kSubFileRequest : jam::kSubSubject, subject_);
    if (dest_.IsSet()) AddSubfield(jam::kSubDestAddress, AddressToTextWithPoint(dest_));
    if (orig_.IsSet()) AddSubfield(jam::kSubOrigAddress, AddressToTextWithPoint(orig_));
    const uint64_t headerLength = jam::kFixedHeaderSize + header_.subfieldLength;
    const uint64_t number = uint64_t{info_.baseMessageNumber} + records;

    // Offsets and counters are 32 bits: a base that has reached the end of
    // them takes nothing more until it is packed or renumbered.
    if (textSize + textLength_ > UINT32_MAX || headerSize + headerLength > UINT32_MAX || number > UINT32_MAX ||
        info_.activeMessages == UINT32_MAX || info_.modCounter == UINT32_MAX) {
        header_.subfieldLength = ownSubfields;
        return platform::Refused(platform::Refusal::kBaseFull, "saving", basePath_ + ".JHR");
    }
    header_.textOffset = static_cast<uint32_t>(textSize);
    header_.messageNumber = static_cast<uint32_t>(number);
    header_.textLength = textLength_;

    status = AppendText();
    if (status) {
        header_.subfieldLength = ownSubfields;
        return status;  // text that no header reaches stays
    }
    std::array<unsigned char, jam::kFixedHeaderSize + jam::kSubfieldRoom> bytes;
    jam::EncodeMessageHeader(header_, bytes.data());
    std::copy(subfields_.begin(), subfields_.begin() + header_.subfieldLength, bytes.begin() + jam::kFixedHeaderSize);
    const jam::HeaderInfo before = info_;
    const uint32_t offset = static_cast<uint32_t>(headerSize);
    status = WriteAt(headerFile_, headerSize, bytes.data(), headerLength);
    if (!status) status = platform::FlushFile(textFile_);
    if (!status) status = platform::FlushFile(headerFile_);
    if (!status) status = WriteIndexRecord(indexFile_, records, {info_.modCounter, offset});
    if (!status) {
        ++info_.activeMessages;
        ++info_.modCounter;
        status = WriteHeaderInfo();
        if (!status) status = platform::FlushFile(headerFile_);
    }
    if (!status) status = WriteIndexRecord(indexFile_, records, {LowerCaseCrc32(recipient_), offset});
    if (status) {
        // The index record goes first, so that the message can no longer be
        // reached, then the header, then the counters as they were.
        // What a cut leaves over, the next save settles: the save's own
        // failure is the one to tell.
        CutBackTo(indexFile_, records * jam::kIndexRecordSize).Ignore();
        platform::FlushFile(indexFile_).Ignore();
        CutBackTo(headerFile_, headerSize).Ignore();
        if (info_.modCounter != before.modCounter) {
            info_ = before;
            infoChanged_ = true;
        }
        header_.subfieldLength = ownSubfields;
    }
    return status;
}
