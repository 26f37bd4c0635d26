#include "msgbase/jam_area.h"

#include "base/bytes.h"
#include "base/text.h"

namespace {

constexpr uint32_t kSignatureWord = 0x004D414A;  // "JAM" and a 0 byte, little-endian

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

uint16_t JamArea::OpenArea() {
    uint16_t status = platform::OpenFile(headerFile_, basePath_ + ".JHR", platform::OpenMode::ReadWrite);
    if (status == 0) status = platform::ReadExact(headerFile_, headerInfo_.data(), headerInfo_.size());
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
    std::array<unsigned char, jam::kHeaderInfoSize> info{};
    PutU32(info.data() + jam::kInfoSignature, kSignatureWord);
    PutU32(info.data() + jam::kInfoCreated, UnixSecondsNow());
    PutU32(info.data() + jam::kInfoPasswordCrc, jam::kNoCrc);
    PutU32(info.data() + jam::kInfoBaseMessageNumber, 1);
    if (uint16_t status = WriteNewFile(basePath_ + ".JHR", info.data(), info.size())) return status;
    for (const char* extension : {".JLR", ".JDT", ".JDX"})
        if (uint16_t status = WriteNewFile(basePath_ + extension, nullptr, 0)) return status;
    return 0;
}

bool JamArea::LockArea() {
    if (lockCount_ == 0) {
        if (::LockRange(headerFile_, 0, 1) != 0) return false;
        // Other writers may have raised the counters since we last looked.
        uint16_t status = platform::SeekFile(headerFile_, 0);
        if (status == 0) status = platform::ReadExact(headerFile_, headerInfo_.data(), headerInfo_.size());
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
    uint16_t status = platform::SeekFile(headerFile_, 0);
    if (status == 0) status = platform::WriteFile(headerFile_, headerInfo_.data(), headerInfo_.size());
    uint16_t unlockStatus = ::UnlockRange(headerFile_, 0, 1);
    return status ? status : unlockStatus;
}

void JamArea::SetDestAddress(const FidoAddress& address) { dest_ = address; }
void JamArea::SetOrigAddress(const FidoAddress& address) { orig_ = address; }
void JamArea::SetFromName(const std::string& name) { sender_ = Cut(name, jam::kNameLength); }
void JamArea::SetToName(const std::string& name) { recipient_ = Cut(name, jam::kNameLength); }
void JamArea::SetSubject(const std::string& subject) { subject_ = Cut(subject, jam::kSubjectLength); }
void JamArea::SetCost(uint16_t cost) { PutU32(header_.data() + jam::kHeaderCost, cost); }
void JamArea::SetReplyTo(uint32_t number) { PutU32(header_.data() + jam::kHeaderReplyTo, number); }
void JamArea::SetNextReply(uint32_t number) { PutU32(header_.data() + jam::kHeaderFirstReply, number); }
void JamArea::SetReplyNext(uint32_t number) { PutU32(header_.data() + jam::kHeaderNextReply, number); }
uint32_t JamArea::GetReplyNext() { return GetU32(header_.data() + jam::kHeaderNextReply); }
void JamArea::SetDateText(const std::string& date) { dateText_ = Cut(date, 8); }
void JamArea::SetTimeText(const std::string& time) { timeText_ = Cut(time, 5); }

void JamArea::SetAttribute(uint32_t bit, bool on) {
    unsigned char* at = header_.data() + jam::kHeaderAttributes;
    uint32_t attributes = GetU32(at);
    PutU32(at, on ? (attributes | bit) : (attributes & ~bit));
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
    return (GetU32(header_.data() + jam::kHeaderAttributes) & jam::kAttrFileRequest) != 0;
}

bool JamArea::GetAuxFlag() { return true; }

uint32_t JamArea::GetMessageNumber() { return GetU32(header_.data() + jam::kHeaderMessageNumber); }

uint32_t JamArea::GetHighNumber() {
    uint32_t records = 0;
    RecordCount(indexFile_, jam::kIndexRecordSize, records);
    return GetU32(headerInfo_.data() + jam::kInfoBaseMessageNumber) + records - 1;
}

void JamArea::SetMessageKind(uint8_t kind) { kind_ = kind; }

void JamArea::BeginMessage() {
    DropScratchFile();
    textLength_ = 0;
    bufferStart_ = 0;
    scratchStatus_ = 0;
    lineOpen_ = false;
    header_.fill(0);
    PutU32(header_.data() + jam::kHeaderSubfieldLength, 0);
    PutU32(header_.data() + jam::kHeaderMsgIdCrc, jam::kNoCrc);
    PutU32(header_.data() + jam::kHeaderReplyCrc, jam::kNoCrc);
    PutU32(header_.data() + jam::kHeaderPasswordCrc, jam::kNoCrc);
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
    unsigned char* lengthField = header_.data() + jam::kHeaderSubfieldLength;
    uint32_t used = GetU32(lengthField);
    if (used + jam::kSubfieldHeadSize + data.size() >= jam::kSubfieldRoom) return;
    unsigned char* at = header_.data() + jam::kFixedHeaderSize + used;
    PutU16(at, id);
    PutU16(at + 2, 0);
    PutU32(at + 4, static_cast<uint32_t>(data.size()));
    for (size_t i = 0; i < data.size(); ++i) at[jam::kSubfieldHeadSize + i] = static_cast<unsigned char>(data[i]);
    PutU32(lengthField, used + static_cast<uint32_t>(jam::kSubfieldHeadSize + data.size()));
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
        PutU32(header_.data() + jam::kHeaderMsgIdCrc, LowerCaseCrc32(value));
    } else if (StartsWith(line, "INTL") || StartsWith(line, "TOPT") || StartsWith(line, "FMPT")) {
        // The addresses travel in their own subfields.
    } else if (StartsWith(line, "REPLY")) {
        std::string value = Cut(KludgeValue(line, 7), jam::kMsgIdLength);
        AddSubfield(jam::kSubReplyId, value);
        PutU32(header_.data() + jam::kHeaderReplyCrc, LowerCaseCrc32(value));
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
    unsigned char* header = header_.data();
    PutU32(header + jam::kHeaderSignature, kSignatureWord);
    PutU16(header + jam::kHeaderRevision, jam::kRevision);
    switch (kind_) {
        case kLocalMessage: SetAttribute(jam::kAttrTypeLocal, true); break;
        case kEchoMessage: SetAttribute(jam::kAttrTypeEcho, true); break;
        case kNetmailMessage: SetAttribute(jam::kAttrTypeNetmail, true); break;
        default: break;
    }
    PutU32(header + jam::kHeaderDateProcessed, UnixSecondsNow());
    PutU32(header + jam::kHeaderDateWritten, UnixSeconds(DateTimeFromTexts(dateText_, timeText_)));

    if (!LockArea()) return jam::kLockFailed;

    // The numbers this message depends on are read under the lock.
    uint64_t textOffset = 0;
    uint32_t records = 0;
    uint16_t status = platform::FileSize(textFile_, textOffset);
    if (status == 0) status = RecordCount(indexFile_, jam::kIndexRecordSize, records);
    if (status == 0) {
        PutU32(header + jam::kHeaderTextOffset, static_cast<uint32_t>(textOffset));
        PutU32(header + jam::kHeaderMessageNumber,
               GetU32(headerInfo_.data() + jam::kInfoBaseMessageNumber) + records);
        PutU32(header + jam::kHeaderTextLength, textLength_);
        status = AppendText();
    }
    uint64_t headerOffset = 0, indexSize = 0;
    if (status == 0) status = platform::FileSize(headerFile_, headerOffset);
    if (status == 0) status = platform::FileSize(indexFile_, indexSize);
    bool indexAppended = false;
    if (status == 0) {
        unsigned char record[jam::kIndexRecordSize];
        PutU32(record + jam::kIndexToCrc, LowerCaseCrc32(recipient_));
        PutU32(record + jam::kIndexHeaderOffset, static_cast<uint32_t>(headerOffset));
        indexAppended = true;
        status = AppendBlock(indexFile_, record, sizeof record);
    }
    if (status == 0) {
        if (!recipient_.empty()) AddSubfield(jam::kSubReceiverName, recipient_);
        if (!sender_.empty()) AddSubfield(jam::kSubSenderName, sender_);
        if (!subject_.empty()) AddSubfield(IsFileRequest() ? jam::kSubFileRequest : jam::kSubSubject, subject_);
        if (dest_.IsSet()) AddSubfield(jam::kSubDestAddress, AddressToTextWithPoint(dest_));
        if (orig_.IsSet()) AddSubfield(jam::kSubOrigAddress, AddressToTextWithPoint(orig_));
        status = AppendBlock(headerFile_, header, jam::kFixedHeaderSize + GetU32(header + jam::kHeaderSubfieldLength));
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
        unsigned char* info = headerInfo_.data();
        PutU32(info + jam::kInfoActiveMessages, GetU32(info + jam::kInfoActiveMessages) + 1);
        PutU32(info + jam::kInfoModCounter, GetU32(info + jam::kInfoModCounter) + 1);
    }
    uint16_t unlockStatus = ReleaseLock();
    return status ? status : unlockStatus;
}
