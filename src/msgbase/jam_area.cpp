#include "msgbase/jam_area.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"

namespace jam {

void EncodeHeaderInfo(const HeaderInfo& info, unsigned char* out) {
    PutU32(out + kInfoSignature, info.signature);
    PutU32(out + kInfoCreated, info.created);
    PutU32(out + kInfoModCounter, info.modCounter);
    PutU32(out + kInfoActiveMessages, info.activeMessages);
    PutU32(out + kInfoPasswordCrc, info.passwordCrc);
    PutU32(out + kInfoBaseMessageNumber, info.baseMessageNumber);
    std::copy(info.reserved.begin(), info.reserved.end(), out + kInfoReserved);
}

HeaderInfo DecodeHeaderInfo(const unsigned char* in) {
    HeaderInfo info;
    info.signature = GetU32(in + kInfoSignature);
    info.created = GetU32(in + kInfoCreated);
    info.modCounter = GetU32(in + kInfoModCounter);
    info.activeMessages = GetU32(in + kInfoActiveMessages);
    info.passwordCrc = GetU32(in + kInfoPasswordCrc);
    info.baseMessageNumber = GetU32(in + kInfoBaseMessageNumber);
    std::copy(in + kInfoReserved, in + kHeaderInfoSize, info.reserved.begin());
    return info;
}

void EncodeMessageHeader(const MessageHeader& header, unsigned char* out) {
    PutU32(out + kHeaderSignature, header.signature);
    PutU16(out + kHeaderRevision, header.revision);
    PutU16(out + kHeaderReserved, header.reserved);
    PutU32(out + kHeaderSubfieldLength, header.subfieldLength);
    PutU32(out + kHeaderTimesRead, header.timesRead);
    PutU32(out + kHeaderMsgIdCrc, header.msgIdCrc);
    PutU32(out + kHeaderReplyCrc, header.replyCrc);
    PutU32(out + kHeaderReplyTo, header.replyTo);
    PutU32(out + kHeaderFirstReply, header.firstReply);
    PutU32(out + kHeaderNextReply, header.nextReply);
    PutU32(out + kHeaderDateWritten, header.dateWritten);
    PutU32(out + kHeaderDateReceived, header.dateReceived);
    PutU32(out + kHeaderDateProcessed, header.dateProcessed);
    PutU32(out + kHeaderMessageNumber, header.messageNumber);
    PutU32(out + kHeaderAttributes, header.attributes);
    PutU32(out + kHeaderAttributes2, header.attributes2);
    PutU32(out + kHeaderTextOffset, header.textOffset);
    PutU32(out + kHeaderTextLength, header.textLength);
    PutU32(out + kHeaderPasswordCrc, header.passwordCrc);
    PutU32(out + kHeaderCost, header.cost);
}

MessageHeader DecodeMessageHeader(const unsigned char* in) {
    MessageHeader header;
    header.signature = GetU32(in + kHeaderSignature);
    header.revision = GetU16(in + kHeaderRevision);
    header.reserved = GetU16(in + kHeaderReserved);
    header.subfieldLength = GetU32(in + kHeaderSubfieldLength);
    header.timesRead = GetU32(in + kHeaderTimesRead);
    header.msgIdCrc = GetU32(in + kHeaderMsgIdCrc);
    header.replyCrc = GetU32(in + kHeaderReplyCrc);
    header.replyTo = GetU32(in + kHeaderReplyTo);
    header.firstReply = GetU32(in + kHeaderFirstReply);
    header.nextReply = GetU32(in + kHeaderNextReply);
    header.dateWritten = GetU32(in + kHeaderDateWritten);
    header.dateReceived = GetU32(in + kHeaderDateReceived);
    header.dateProcessed = GetU32(in + kHeaderDateProcessed);
    header.messageNumber = GetU32(in + kHeaderMessageNumber);
    header.attributes = GetU32(in + kHeaderAttributes);
    header.attributes2 = GetU32(in + kHeaderAttributes2);
    header.textOffset = GetU32(in + kHeaderTextOffset);
    header.textLength = GetU32(in + kHeaderTextLength);
    header.passwordCrc = GetU32(in + kHeaderPasswordCrc);
    header.cost = GetU32(in + kHeaderCost);
    return header;
}

void EncodeSubfieldHead(const SubfieldHead& head, unsigned char* out) {
    PutU16(out + kSubfieldId, head.id);
    PutU16(out + kSubfieldId2, head.id2);
    PutU32(out + kSubfieldDataLength, head.dataLength);
}

SubfieldHead DecodeSubfieldHead(const unsigned char* in) {
    SubfieldHead head;
    head.id = GetU16(in + kSubfieldId);
    head.id2 = GetU16(in + kSubfieldId2);
    head.dataLength = GetU32(in + kSubfieldDataLength);
    return head;
}

void EncodeIndex(const IndexRecord& record, unsigned char* out) {
    PutU32(out + kIndexToCrc, record.toCrc);
    PutU32(out + kIndexHeaderOffset, record.headerOffset);
}

IndexRecord DecodeIndex(const unsigned char* in) {
    IndexRecord record;
    record.toCrc = GetU32(in + kIndexToCrc);
    record.headerOffset = GetU32(in + kIndexHeaderOffset);
    return record;
}

}  // namespace jam

namespace {

uint32_t UnixSecondsNow() { return UnixSeconds(UnpackDateTime(PackedNow())); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text of a control line after its keyword: leading colons, then blanks
// at both ends removed.
std::string KludgeValue(const std::string& line, size_t from) {
    std::string value = from < line.size() ? line.substr(from) : std::string();
    return StripChar(StripChar(value, ':', StripWhere::Start), ' ', StripWhere::Both);
}

uint16_t RecordCount(platform::File& file, size_t recordSize, uint32_t& count) {
    uint64_t size = 0;
    uint16_t status = platform::FileSize(file, size);
    count = static_cast<uint32_t>(size / recordSize);
    return status;
}

uint16_t AppendBlock(platform::File& file, const void* data, size_t count) {
    uint16_t status = platform::SeekToEnd(file);
    if (status == 0) status = platform::WriteFile(file, data, count);
    return status;
}

// Takes back what a failed append left at the end of the file.
void CutBackTo(platform::File& file, uint64_t size) {
    if (platform::SeekFile(file, size) == 0) platform::TruncateFile(file);
}

uint16_t WriteNewFile(const std::string& name, const void* data, size_t count) {
    platform::File file;
    uint16_t status = platform::OpenFile(file, name, platform::OpenMode::Create);
    if (status != 0) return status;
    if (count != 0) status = platform::WriteFile(file, data, count);
    uint16_t closeStatus = platform::CloseFile(file);
    return status ? status : closeStatus;
}

}  // namespace

JamArea::JamArea() = default;

// A message begun and never saved leaves no scratch file behind; files that
// a failed open left open are closed.
JamArea::~JamArea() {
    DropScratchFile();
    for (platform::File* file : {&headerFile_, &textFile_, &indexFile_})
        if (file->IsOpen()) platform::CloseFile(*file);
}

// A host path is never cut, so the DOS limit of 124 characters does not apply.
void JamArea::AssignArea(const std::string& place) { basePath_ = place; }

bool JamArea::AreaExists() { return ::FileExists(basePath_ + ".JHR"); }

uint16_t JamArea::ReadHeaderInfo() {
    std::array<unsigned char, jam::kHeaderInfoSize> bytes;
    uint16_t status = platform::ReadExact(headerFile_, bytes.data(), bytes.size());
    if (status == 0) info_ = jam::DecodeHeaderInfo(bytes.data());
    return status;
}

uint16_t JamArea::WriteHeaderInfo() {
    std::array<unsigned char, jam::kHeaderInfoSize> bytes;
    jam::EncodeHeaderInfo(info_, bytes.data());
    uint16_t status = platform::SeekFile(headerFile_, 0);
    if (status == 0) status = platform::WriteFile(headerFile_, bytes.data(), bytes.size());
    return status;
}

uint16_t JamArea::OpenArea() {
    uint16_t status = platform::OpenFile(headerFile_, basePath_ + ".JHR", platform::OpenMode::ReadWrite);
    if (status == 0) status = ReadHeaderInfo();
    if (status == 0) status = platform::OpenFile(textFile_, basePath_ + ".JDT", platform::OpenMode::ReadWrite);
    if (status == 0) status = platform::OpenFile(indexFile_, basePath_ + ".JDX", platform::OpenMode::ReadWrite);
    return status;
}

uint16_t JamArea::CloseArea() {
    uint16_t first = 0;
    for (platform::File* file : {&headerFile_, &textFile_, &indexFile_}) {
        uint16_t status = platform::CloseFile(*file);
        if (first == 0) first = status;
    }
    return first;
}

uint16_t JamArea::CreateArea(uint16_t, uint16_t) {
    // The header info lives inside the area object, so there is no separate
    // allocation that could fail here (status kNoMemory).
    MakeDirectoriesAbove(basePath_);
    jam::HeaderInfo info;
    info.created = UnixSecondsNow();
    info.passwordCrc = jam::kNoCrc;
    info.baseMessageNumber = 1;
    std::array<unsigned char, jam::kHeaderInfoSize> bytes;
    jam::EncodeHeaderInfo(info, bytes.data());
    if (uint16_t status = WriteNewFile(basePath_ + ".JHR", bytes.data(), bytes.size())) return status;
    for (const char* extension : {".JLR", ".JDT", ".JDX"})
        if (uint16_t status = WriteNewFile(basePath_ + extension, nullptr, 0)) return status;
    return 0;
}

bool JamArea::LockArea() {
    if (lockCount_ == 0) {
        if (::LockRange(headerFile_, 0, 1) != 0) return false;
        // Other writers may have raised the counters since we last looked.
        uint16_t status = platform::SeekFile(headerFile_, 0);
        if (status == 0) status = ReadHeaderInfo();
        if (status != 0) {
            ::UnlockRange(headerFile_, 0, 1);
            return false;
        }
    }
    ++lockCount_;
    return true;
}

bool JamArea::UnlockArea() {
    // Without a lock held there is no header info of ours to write back.
    if (lockCount_ == 0) return false;
    return ReleaseLock() == 0;
}

uint16_t JamArea::ReleaseLock() {
    if (--lockCount_ > 0) return 0;
    uint16_t status = WriteHeaderInfo();
    uint16_t unlockStatus = ::UnlockRange(headerFile_, 0, 1);
    return status ? status : unlockStatus;
}

void JamArea::SetDestAddress(const FidoAddress& address) { dest_ = address; }
void JamArea::SetOrigAddress(const FidoAddress& address) { orig_ = address; }
void JamArea::SetFromName(const std::string& name) { sender_ = Cut(name, jam::kNameLength); }
void JamArea::SetToName(const std::string& name) { recipient_ = Cut(name, jam::kNameLength); }
void JamArea::SetSubject(const std::string& subject) { subject_ = Cut(subject, jam::kSubjectLength); }
void JamArea::SetCost(uint16_t cost) { header_.cost = cost; }
void JamArea::SetReplyTo(uint32_t number) { header_.replyTo = number; }
void JamArea::SetNextReply(uint32_t number) { header_.firstReply = number; }
void JamArea::SetReplyNext(uint32_t number) { header_.nextReply = number; }
uint32_t JamArea::GetReplyNext() { return header_.nextReply; }
void JamArea::SetDateText(const std::string& date) { dateText_ = Cut(date, 8); }
void JamArea::SetTimeText(const std::string& time) { timeText_ = Cut(time, 5); }

void JamArea::SetAttribute(uint32_t bit, bool on) {
    header_.attributes = on ? (header_.attributes | bit) : (header_.attributes & ~bit);
}

void JamArea::SetLocalAttr(bool on) { SetAttribute(jam::kAttrLocal, on); }
void JamArea::SetReceivedAttr(bool on) { SetAttribute(jam::kAttrReceived, on); }
void JamArea::SetPrivateAttr(bool on) { SetAttribute(jam::kAttrPrivate, on); }
void JamArea::SetCrashAttr(bool on) { SetAttribute(jam::kAttrCrash, on); }
void JamArea::SetKillSentAttr(bool on) { SetAttribute(jam::kAttrKillSent, on); }
void JamArea::SetSentAttr(bool on) { SetAttribute(jam::kAttrSent, on); }
void JamArea::SetFileAttachAttr(bool on) { SetAttribute(jam::kAttrFileAttach, on); }
void JamArea::SetReceiptRequestAttr(bool on) { SetAttribute(jam::kAttrReceiptRequest, on); }
void JamArea::SetAuditRequestAttr(bool on) { SetAttribute(jam::kAttrAuditRequest, on); }
void JamArea::SetIsReceiptAttr(bool) {}  // JAM has no bit for it
void JamArea::SetFileRequestAttr(bool on) { SetAttribute(jam::kAttrFileRequest, on); }

bool JamArea::IsFileRequest() {
    return (header_.attributes & jam::kAttrFileRequest) != 0;
}

bool JamArea::GetAuxFlag() { return true; }

uint32_t JamArea::GetMessageNumber() { return header_.messageNumber; }

uint32_t JamArea::GetHighNumber() {
    uint32_t records = 0;
    RecordCount(indexFile_, jam::kIndexRecordSize, records);
    return info_.baseMessageNumber + records - 1;
}

void JamArea::SetMessageKind(uint8_t kind) { kind_ = kind; }

void JamArea::BeginMessage() {
    DropScratchFile();
    textLength_ = 0;
    bufferStart_ = 0;
    scratchStatus_ = 0;
    lineOpen_ = false;
    header_ = jam::MessageHeader{};
    subfields_.fill(0);
    header_.subfieldLength = 0;
    header_.msgIdCrc = jam::kNoCrc;
    header_.replyCrc = jam::kNoCrc;
    header_.passwordCrc = jam::kNoCrc;
    sender_.clear();
    recipient_.clear();
    subject_.clear();
    dest_ = FidoAddress{};
    orig_ = FidoAddress{};
    uint32_t now = PackedNow();
    dateText_ = PackedToDateText(now);
    timeText_ = Cut(PackedToTimeText(now), 5);
}

void JamArea::WriteText(const std::string& text) {
    for (char c : text) WriteChar(c);
}

void JamArea::WriteLine(const std::string& text) {
    WriteText(text);
    WriteChar('\r');
}

void JamArea::WriteChar(char c) {
    if (c == '\r') lineOpen_ = false;
    else if (c != '\n') lineOpen_ = true;
    if (textLength_ - bufferStart_ >= jam::kTextBufferSize) SpillBuffer();
    textBuffer_[textLength_ - bufferStart_] = c;
    ++textLength_;
}

// Moves the full buffer to the scratch file. The first failure of the scratch
// file is kept, so that the save reports it however many blocks follow.
void JamArea::SpillBuffer() {
    if (bufferStart_ == 0) {
        scratchName_ = MakeTempName("");
        if (scratchName_.empty()) {
            scratchStatus_ = platform::kDosDiskWriteError;
        } else {
            scratchStatus_ = platform::OpenFile(scratchFile_, scratchName_, platform::OpenMode::Create);
            if (scratchStatus_ != 0) scratchName_.clear();
        }
    }
    if (scratchStatus_ == 0)
        scratchStatus_ = platform::WriteFile(scratchFile_, textBuffer_.data(), jam::kTextBufferSize);
    bufferStart_ = textLength_;
}

void JamArea::DropScratchFile() {
    if (scratchFile_.IsOpen()) platform::CloseFile(scratchFile_);
    if (!scratchName_.empty()) platform::EraseFile(scratchName_);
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
uint16_t JamArea::AppendText() {
    if (bufferStart_ == 0) return AppendBlock(textFile_, textBuffer_.data(), textLength_);
    uint16_t status = scratchStatus_;
    if (status == 0) status = platform::WriteFile(scratchFile_, textBuffer_.data(), textLength_ - bufferStart_);
    if (status == 0) status = platform::SeekFile(scratchFile_, 0);
    if (status == 0) status = platform::SeekToEnd(textFile_);
    std::array<char, jam::kCopyBlockSize> block;
    while (status == 0) {
        size_t got = 0;
        status = platform::ReadFile(scratchFile_, block.data(), block.size(), got);
        if (status != 0 || got == 0) break;
        status = platform::WriteFile(textFile_, block.data(), got);
    }
    DropScratchFile();
    return status;
}

uint16_t JamArea::SaveMessage() {
    if (lineOpen_) {
        WriteChar('\r');
        WriteChar('\n');
    }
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

    if (!LockArea()) return jam::kLockFailed;

    // The numbers this message depends on are read under the lock.
    uint64_t textOffset = 0;
    uint32_t records = 0;
    uint16_t status = platform::FileSize(textFile_, textOffset);
    if (status == 0) status = RecordCount(indexFile_, jam::kIndexRecordSize, records);
    if (status == 0) {
        header_.textOffset = static_cast<uint32_t>(textOffset);
        header_.messageNumber = info_.baseMessageNumber + records;
        header_.textLength = textLength_;
        status = AppendText();
    }
    uint64_t headerOffset = 0, indexSize = 0;
    if (status == 0) status = platform::FileSize(headerFile_, headerOffset);
    if (status == 0) status = platform::FileSize(indexFile_, indexSize);
    bool indexAppended = false;
    if (status == 0) {
        unsigned char record[jam::kIndexRecordSize];
        jam::EncodeIndex({LowerCaseCrc32(recipient_), static_cast<uint32_t>(headerOffset)}, record);
        indexAppended = true;
        status = AppendBlock(indexFile_, record, sizeof record);
    }
    if (status == 0) {
        if (!recipient_.empty()) AddSubfield(jam::kSubReceiverName, recipient_);
        if (!sender_.empty()) AddSubfield(jam::kSubSenderName, sender_);
        if (!subject_.empty()) AddSubfield(IsFileRequest() ? jam::kSubFileRequest : jam::kSubSubject, subject_);
        if (dest_.IsSet()) AddSubfield(jam::kSubDestAddress, AddressToTextWithPoint(dest_));
        if (orig_.IsSet()) AddSubfield(jam::kSubOrigAddress, AddressToTextWithPoint(orig_));
        std::array<unsigned char, jam::kFixedHeaderSize + jam::kSubfieldRoom> bytes;
        jam::EncodeMessageHeader(header_, bytes.data());
        std::copy(subfields_.begin(), subfields_.begin() + header_.subfieldLength,
                  bytes.begin() + jam::kFixedHeaderSize);
        status = AppendBlock(headerFile_, bytes.data(), jam::kFixedHeaderSize + header_.subfieldLength);
    }
    // An index record or header cut short (a full disk) would leave the index
    // out of its 8-byte steps or pointing where the next message's header
    // goes; still under the lock, both files go back to their sizes. Text
    // that no record points to does no harm and stays.
    if (status != 0 && indexAppended) {
        CutBackTo(indexFile_, indexSize);
        CutBackTo(headerFile_, headerOffset);
    }
    if (status == 0) {
        ++info_.activeMessages;
        ++info_.modCounter;
    }
    uint16_t unlockStatus = ReleaseLock();
    return status ? status : unlockStatus;
}
