#include "msgbase/fts_dir_area.h"

#include <vector>

#include "base/bytes.h"
#include "base/text.h"

namespace {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number a message file's name stands for, 0 when it is none we count.
uint32_t NumberOfName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    if (stem.empty()) return 0;
    uint32_t number = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<uint32_t>(c - '0');
        if (number > fts::kHighestReadNumber) return 0;
    }
    return number;
}

}  // namespace

// ---- WindowedFile ----

uint16_t WindowedFile::Open(const std::string& name) {
    loaded_ = false;
    changed_ = false;
    windowLength_ = 0;
    status_ = 0;
    if (!::FileExists(name)) {
        platform::File created;
        if (uint16_t status = platform::OpenFile(created, name, platform::OpenMode::Create)) return status;
        platform::CloseFile(created);
    }
    if (!RetryingReset(file_, name, platform::OpenMode::ReadWrite)) return lastIoStatus;
    return 0;
}

uint16_t WindowedFile::Close() {
    if (!file_.IsOpen()) return platform::kDosFileNotOpen;
    if (changed_) WriteBack();
    uint16_t closeStatus = platform::CloseFile(file_);
    loaded_ = false;
    return status_ ? status_ : closeStatus;
}

void WindowedFile::WriteBack() {
    uint16_t status = platform::SeekFile(file_, windowStart_);
    if (status == 0 && !RetryingWrite(file_, window_.data(), windowLength_)) status = lastIoStatus;
    if (status_ == 0) status_ = status;
    changed_ = false;
}

bool WindowedFile::MoveWindow(uint32_t position) {
    if (!file_.IsOpen()) return false;
    uint32_t start = position - position % fts::kWindowSize;
    if (loaded_ && start == windowStart_) return true;
    if (changed_) WriteBack();
    window_.fill(0);
    windowStart_ = start;
    windowLength_ = 0;
    loaded_ = true;
    uint16_t status = platform::SeekFile(file_, start);
    if (status == 0 && !RetryingRead(file_, window_.data(), window_.size(), windowLength_)) status = lastIoStatus;
    if (status != 0) {
        if (status_ == 0) status_ = status;
        loaded_ = false;
        return false;
    }
    return true;
}

void WindowedFile::WriteAt(uint32_t position, const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
        if (!MoveWindow(position + static_cast<uint32_t>(i))) return;
        size_t at = (position + i) - windowStart_;
        window_[at] = bytes[i];
        if (at >= windowLength_) windowLength_ = at + 1;
        changed_ = true;
    }
}

bool WindowedFile::ReadAt(uint32_t position, void* data, size_t count) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
        if (!MoveWindow(position + static_cast<uint32_t>(i))) return false;
        size_t at = (position + i) - windowStart_;
        if (at >= windowLength_) return false;
        bytes[i] = window_[at];
    }
    return true;
}

// ---- FtsDirArea ----

FtsDirArea::FtsDirArea() = default;

FtsDirArea::~FtsDirArea() { DropWorkFile(); }

// A host path is never cut, so the DOS limit of 110 characters does not apply.
void FtsDirArea::AssignArea(const std::string& place) { directory_ = AddBackslash(place); }

bool FtsDirArea::AreaExists() { return platform::DirectoryExists(directory_); }

uint16_t FtsDirArea::OpenArea() {
    RebuildNumberMap();
    return AreaExists() ? 0 : fts::kNoDirectory;
}

uint16_t FtsDirArea::CloseArea() { return 0; }

uint16_t FtsDirArea::CreateArea(uint16_t, uint16_t) {
    MakeDirectoriesAbove(directory_);
    return AreaExists() ? 0 : 1;
}

void FtsDirArea::RebuildNumberMap() {
    numberMap_.fill(0);
    std::vector<platform::DirectoryEntry> entries;
    if (platform::SearchDirectory(directory_ + "*.MSG", entries) != 0) return;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.hidden) continue;
        if (uint32_t number = NumberOfName(entry.name)) MarkNumber(number);
    }
}

void FtsDirArea::MarkNumber(uint32_t number) {
    if (number / 8 < numberMap_.size()) numberMap_[number / 8] |= static_cast<unsigned char>(1u << (number % 8));
}

uint32_t FtsDirArea::GetHighNumber() {
    for (size_t i = numberMap_.size(); i-- > 0;) {
        if (numberMap_[i] == 0) continue;
        for (int bit = 7; bit >= 0; --bit)
            if (numberMap_[i] & (1u << bit)) return static_cast<uint32_t>(i * 8 + bit);
    }
    return 0;
}

uint32_t FtsDirArea::GetMessageNumber() { return messageNumber_; }

bool FtsDirArea::GetAuxFlag() { return true; }

void FtsDirArea::SetMessageKind(uint8_t kind) { kind_ = kind; }

std::string FtsDirArea::MessageFileName(uint32_t number) const {
    return directory_ + std::to_string(number) + ".msg";
}

void FtsDirArea::DropWorkFile() {
    if (!hasWorkFile_) return;
    if (workFile_.IsOpen()) workFile_.Close();
    if (::FileExists(workFileName_)) platform::EraseFile(workFileName_);
    hasWorkFile_ = false;
}

void FtsDirArea::BeginMessage() {
    status_ = 0;
    writePosition_ = fts::kHeaderSize;
    dest_.zone = dest_.point = 0;
    orig_.zone = orig_.point = 0;
    DropWorkFile();
    workFileName_ = MakeTempName(directory_);
    if (workFileName_.empty()) {
        status_ = fts::kNoWorkFileName;
        return;
    }
    if (workFile_.Open(workFileName_) != 0) {
        status_ = fts::kWorkFileNotOpened;
        if (::FileExists(workFileName_)) platform::EraseFile(workFileName_);
        return;
    }
    hasWorkFile_ = true;
    const std::array<unsigned char, fts::kHeaderSize> zeros{};
    workFile_.WriteAt(0, zeros.data(), zeros.size());
}

void FtsDirArea::WriteField(size_t offset, const std::string& text, size_t length) {
    std::string field = Cut(text, length);
    field.push_back('\0');
    if (hasWorkFile_) workFile_.WriteAt(static_cast<uint32_t>(offset), field.data(), field.size());
}

void FtsDirArea::WriteWord(size_t offset, uint16_t value) {
    unsigned char bytes[2];
    PutU16(bytes, value);
    if (hasWorkFile_) workFile_.WriteAt(static_cast<uint32_t>(offset), bytes, sizeof bytes);
}

void FtsDirArea::WriteLong(size_t offset, uint32_t value) {
    unsigned char bytes[4];
    PutU32(bytes, value);
    if (hasWorkFile_) workFile_.WriteAt(static_cast<uint32_t>(offset), bytes, sizeof bytes);
}

void FtsDirArea::SetFromName(const std::string& name) { WriteField(fts::kFromName, name, fts::kNameLength); }
void FtsDirArea::SetToName(const std::string& name) { WriteField(fts::kToName, name, fts::kNameLength); }
void FtsDirArea::SetSubject(const std::string& subject) {
    WriteField(fts::kSubject, subject, fts::kSubjectLength);
}
void FtsDirArea::SetCost(uint16_t cost) { WriteWord(fts::kCost, cost); }
void FtsDirArea::SetReplyTo(uint32_t number) { WriteWord(fts::kReplyTo, static_cast<uint16_t>(number)); }
void FtsDirArea::SetNextReply(uint32_t number) { WriteWord(fts::kNextReply, static_cast<uint16_t>(number)); }

// "MM-DD-YY" becomes "DD Mon YY" and two blanks.
void FtsDirArea::SetDateText(const std::string& date) {
    dateText_ = Cut(date, 8);
    std::string text = PadRight(dateText_, 8);
    int32_t month = TextToNumber(text.substr(0, 2));
    std::string name = (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "???";
    std::string field = text.substr(3, 2) + " " + name + " " + text.substr(6, 2) + "  ";
    if (hasWorkFile_) workFile_.WriteAt(fts::kDatePart, field.data(), field.size());
}

// HH:MM becomes HH:MM:00; a longer text keeps its seconds.
void FtsDirArea::SetTimeText(const std::string& time) {
    timeText_ = Cut(time, 5);
    WriteField(fts::kTimePart, time + ":00", 8);
}

void FtsDirArea::SetAttribute(uint16_t bit, bool on) {
    uint32_t offset = fts::kAttributes;
    unsigned char mask = static_cast<unsigned char>(bit & 0xFF);
    if (bit > 0xFF) {
        offset += 1;
        mask = static_cast<unsigned char>(bit >> 8);
    }
    unsigned char byte = 0;
    if (!hasWorkFile_ || !workFile_.ReadAt(offset, &byte, 1)) return;
    byte = on ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
    workFile_.WriteAt(offset, &byte, 1);
}

void FtsDirArea::SetLocalAttr(bool on) { SetAttribute(fts::kAttrLocal, on); }
void FtsDirArea::SetReceivedAttr(bool on) { SetAttribute(fts::kAttrReceived, on); }
void FtsDirArea::SetPrivateAttr(bool on) { SetAttribute(fts::kAttrPrivate, on); }
void FtsDirArea::SetCrashAttr(bool on) { SetAttribute(fts::kAttrCrash, on); }
void FtsDirArea::SetKillSentAttr(bool on) { SetAttribute(fts::kAttrKillSent, on); }
void FtsDirArea::SetSentAttr(bool on) { SetAttribute(fts::kAttrSent, on); }
void FtsDirArea::SetFileAttachAttr(bool on) { SetAttribute(fts::kAttrFileAttach, on); }
void FtsDirArea::SetReceiptRequestAttr(bool on) { SetAttribute(fts::kAttrReceiptRequest, on); }
void FtsDirArea::SetAuditRequestAttr(bool on) { SetAttribute(fts::kAttrAuditRequest, on); }
void FtsDirArea::SetIsReceiptAttr(bool on) { SetAttribute(fts::kAttrIsReceipt, on); }
void FtsDirArea::SetFileRequestAttr(bool on) { SetAttribute(fts::kAttrFileRequest, on); }

void FtsDirArea::WriteChar(char c) {
    if (hasWorkFile_) workFile_.WriteAt(writePosition_, &c, 1);
    ++writePosition_;
}

void FtsDirArea::WriteText(const std::string& text) {
    for (char c : text) WriteChar(c);
}

void FtsDirArea::WriteLine(const std::string& text) {
    WriteText(text);
    WriteChar('\r');
}

// A control line must begin a line of its own.
void FtsDirArea::StartControlLine() {
    if (writePosition_ == fts::kHeaderSize) return;
    char before = '\r';
    if (hasWorkFile_ && workFile_.ReadAt(writePosition_ - 1, &before, 1) && before != '\r') WriteChar('\r');
}

void FtsDirArea::WriteIntlLine() {
    StartControlLine();
    WriteLine("\x01INTL " + AddressToText(dest_) + " " + AddressToText(orig_));
}

void FtsDirArea::SetOrigAddress(const FidoAddress& address) {
    orig_ = address;
    WriteWord(fts::kOrigNet, address.net);
    WriteWord(fts::kOrigNode, address.node);
    if (kind_ != kNetmailMessage) return;
    if (address.point != 0) {
        StartControlLine();
        WriteLine("\x01" "FMPT " + std::to_string(address.point));
    }
    if (dest_.zone != 0) WriteIntlLine();
}

void FtsDirArea::SetDestAddress(const FidoAddress& address) {
    dest_ = address;
    WriteWord(fts::kDestNet, address.net);
    WriteWord(fts::kDestNode, address.node);
    if (kind_ != kNetmailMessage) return;
    if (address.point != 0) {
        StartControlLine();
        WriteLine("\x01TOPT " + std::to_string(address.point));
    }
    if (orig_.zone != 0) WriteIntlLine();
}

uint16_t FtsDirArea::SaveMessage() {
    // A message without a work file has nothing to store: its failure stands.
    if (!hasWorkFile_) return status_ != 0 ? status_ : uint16_t{platform::kDosFileNotOpen};
    WriteChar('\0');
    WriteLong(fts::kDateArrived, PackedNow());
    WriteLong(fts::kDateWritten, PackDateTime(DateTimeFromTexts(dateText_, timeText_)));
    uint16_t number = static_cast<uint16_t>(GetHighNumber() + 1);
    if (::FileExists(MessageFileName(number))) {
        // Another program took the number since the map was built.
        RebuildNumberMap();
        number = static_cast<uint16_t>(GetHighNumber() + 1);
    }
    MarkNumber(number);
    uint16_t status = workFile_.Close();
    if (status == 0) status = platform::RenameFile(workFileName_, MessageFileName(number));
    messageNumber_ = number;
    return status;
}
