#include "msgbase/fts_dir_area.h"

#include <vector>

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

// Puts `bytes` into a text field at `at`; the field's other bytes stay.
void Overlay(std::string& field, size_t at, const std::string& bytes) {
    if (field.size() < at + bytes.size()) field.resize(at + bytes.size(), '\0');
    field.replace(at, bytes.size(), bytes);
}

}  // namespace

// ---- WindowedFile ----

platform::Status WindowedFile::Open(const std::string& name) {
    loaded_ = false;
    changed_ = false;
    windowLength_ = 0;
    status_ = platform::Succeeded();
    // Only a new file: one that took the name meanwhile belongs to another
    // program and is neither opened nor cut.
    platform::File created;
    if (platform::Status status = platform::OpenFile(created, name, platform::OpenMode::CreateNew)) return status;
    // Nothing was written through it: it is opened anew below.
    platform::CloseFile(created).Ignore();
    return RetryingReset(file_, name, platform::OpenMode::ReadWrite);
}

platform::Status WindowedFile::Close(bool toDisk) {
    if (!file_.IsOpen()) return platform::Failed(platform::kDosFileNotOpen, "closing", file_.name);
    if (changed_) WriteBack();
    if (toDisk && !status_) status_ = platform::FlushFile(file_);
    const platform::Status closed = platform::CloseFile(file_);
    loaded_ = false;
    return platform::FirstFailure(status_, closed);
}

void WindowedFile::WriteBack() {
    platform::Status status = platform::SeekFile(file_, windowStart_);
    if (!status) status = RetryingWrite(file_, window_.data(), windowLength_);
    status_ = platform::FirstFailure(status_, status);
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
    platform::Status status = platform::SeekFile(file_, start);
    if (!status) status = RetryingRead(file_, window_.data(), window_.size(), windowLength_);
    if (status) {
        status_ = platform::FirstFailure(status_, status);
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

// ---- FtsDirArea ----

// A host path is never cut, so the DOS limit of 110 characters does not apply.
FtsDirArea::FtsDirArea(const std::string& place) : directory_(AddBackslash(place)) {}

FtsDirArea::~FtsDirArea() { DropWorkFile(); }

bool FtsDirArea::AreaExists() { return platform::DirectoryExists(directory_); }

platform::Status FtsDirArea::OpenArea() {
    RebuildNumberMap();
    return AreaExists() ? platform::Succeeded()
                        : platform::Refused(platform::Refusal::kNoDirectory, "opening", directory_);
}

platform::Status FtsDirArea::CloseArea() { return platform::Succeeded(); }

platform::Status FtsDirArea::CreateArea() {
    MakeDirectoriesAbove(directory_);
    return AreaExists() ? platform::Succeeded()
                        : platform::Refused(platform::Refusal::kNoDirectory, "creating", directory_);
}

void FtsDirArea::RebuildNumberMap() {
    numberMap_.fill(0);
    std::vector<platform::DirectoryEntry> entries;
    // A directory that cannot be searched shows no numbers: the save finds
    // a number taken when its name is there.
    if (!platform::SearchDirectory(directory_ + "*.MSG", entries).ok()) return;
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

// 1.msg is the high-water mark of the *.MSG convention, which the mail
// tossers keep for themselves and never send: the first message is 2.msg.
uint16_t FtsDirArea::NextNumber() {
    const uint32_t next = GetHighNumber() + 1;
    return static_cast<uint16_t>(next < fts::kFirstMessageNumber ? fts::kFirstMessageNumber : next);
}

std::string FtsDirArea::MessageFileName(uint32_t number) const {
    return directory_ + std::to_string(number) + ".msg";
}

void FtsDirArea::DropWorkFile() {
    if (!hasWorkFile_) return;
    // A work file dropped is a message not saved: its failure, if any, was
    // told; one that cannot be erased is only a stray file.
    if (workFile_.IsOpen()) workFile_.Close().Ignore();
    if (::FileExists(workFileName_)) platform::EraseFile(workFileName_).Ignore();
    hasWorkFile_ = false;
}

void FtsDirArea::BeginMessage() {
    status_ = platform::Succeeded();
    writePosition_ = fts::kHeaderSize;
    header_ = fts::StoredHeader{};
    dest_.zone = dest_.point = 0;
    orig_.zone = orig_.point = 0;
    DropWorkFile();
    status_ = MakeTempName(directory_, workFileName_);
    if (status_) return;
    status_ = workFile_.Open(workFileName_);
    if (status_) {
        // Only a file this save made; one that stays is a stray file.
        if (::FileExists(workFileName_)) platform::EraseFile(workFileName_).Ignore();
        return;
    }
    hasWorkFile_ = true;
    WriteHeader();
}

void FtsDirArea::WriteHeader() {
    if (!hasWorkFile_) return;
    std::array<unsigned char, fts::kHeaderSize> bytes;
    fts::EncodeStoredHeader(header_, bytes.data());
    workFile_.WriteAt(0, bytes.data(), bytes.size());
}

// A text field gets the text cut to its length and a 0 byte.
void FtsDirArea::ComposeMessage(const OutgoingMessage& message) {
    BeginMessage();
    kind_ = message.kind;
    // The control lines of the addresses head a netmail message's text.
    SetOrigAddress(message.origin);
    SetDestAddress(message.destination);
    // A control line is a line of the text here.
    for (const MessageLine& line : message.lines) WriteLine(line.text);
    Overlay(header_.fromName, 0, Cut(message.fromName, fts::kNameLength) + '\0');
    Overlay(header_.toName, 0, Cut(message.toName, fts::kNameLength) + '\0');
    Overlay(header_.subject, 0, Cut(message.subject, fts::kSubjectLength) + '\0');
    SetDateText(message.dateText);
    SetTimeText(message.timeText);
    const struct { MessageAttribute attribute; uint16_t bit; } bits[] = {
        {kMessagePrivate, fts::kAttrPrivate}, {kMessageCrash, fts::kAttrCrash},
        {kMessageReceived, fts::kAttrReceived}, {kMessageSent, fts::kAttrSent},
        {kMessageFileAttach, fts::kAttrFileAttach}, {kMessageKillSent, fts::kAttrKillSent},
        {kMessageLocal, fts::kAttrLocal}, {kMessageFileRequest, fts::kAttrFileRequest},
        {kMessageReceiptRequest, fts::kAttrReceiptRequest}, {kMessageIsReceipt, fts::kAttrIsReceipt},
        {kMessageAuditRequest, fts::kAttrAuditRequest}};
    for (const auto& bit : bits)
        if (message.Has(bit.attribute)) header_.attributes = static_cast<uint16_t>(header_.attributes | bit.bit);
    WriteHeader();
}

// "MM-DD-YY" becomes "DD Mon YY" and two blanks.
void FtsDirArea::SetDateText(const std::string& date) {
    dateText_ = Cut(date, 8);
    std::string text = PadRight(dateText_, 8);
    int32_t month = TextToNumber(text.substr(0, 2));
    std::string name = (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "???";
    Overlay(header_.dateTime, 0, text.substr(3, 2) + " " + name + " " + text.substr(6, 2) + "  ");
    WriteHeader();
}

// HH:MM becomes HH:MM:00; a longer text keeps its seconds.
void FtsDirArea::SetTimeText(const std::string& time) {
    timeText_ = Cut(time, 5);
    Overlay(header_.dateTime, fts::kTimePartAt, Cut(time + ":00", fts::kTimePartLength) + '\0');
    WriteHeader();
}

void FtsDirArea::WriteChar(char c) {
    if (hasWorkFile_) workFile_.WriteAt(writePosition_, &c, 1);
    ++writePosition_;
}

void FtsDirArea::WriteLine(const std::string& text) {
    for (char c : text) WriteChar(c);
    WriteChar('\r');
}

void FtsDirArea::WriteIntlLine() {
    WriteLine("\x01INTL " + AddressToText(dest_) + " " + AddressToText(orig_));
}

// A netmail message carries an address's point in its own control line, and
// both zones in the INTL line once the other end's zone is known too.
void FtsDirArea::WriteAddressLines(const char* pointKeyword, uint16_t point, const FidoAddress& otherEnd) {
    if (kind_ != kNetmailMessage) return;
    if (point != 0) {
        WriteLine("\x01" + std::string(pointKeyword) + " " + std::to_string(point));
    }
    if (otherEnd.zone != 0) WriteIntlLine();
}

void FtsDirArea::SetOrigAddress(const FidoAddress& address) {
    orig_ = address;
    header_.origNet = address.net;
    header_.origNode = address.node;
    WriteHeader();
    WriteAddressLines("FMPT", address.point, dest_);
}

void FtsDirArea::SetDestAddress(const FidoAddress& address) {
    dest_ = address;
    header_.destNet = address.net;
    header_.destNode = address.node;
    WriteHeader();
    WriteAddressLines("TOPT", address.point, orig_);
}

platform::Status FtsDirArea::SaveMessage(const OutgoingMessage& message, uint32_t& number) {
    number = 0;
    ComposeMessage(message);
    // A message without a work file has nothing to store: its failure stands.
    if (!hasWorkFile_) return status_ ? status_ : platform::Failed(platform::kDosFileNotOpen, "writing", directory_);
    WriteChar('\0');
    header_.dateArrived = PackedNow();
    header_.dateWritten = PackDateTime(DateTimeFromTexts(dateText_, timeText_));
    WriteHeader();
    uint16_t messageNumber = NextNumber();
    if (::FileExists(MessageFileName(messageNumber))) {
        // Another program took the number since the map was built.
        RebuildNumberMap();
        messageNumber = NextNumber();
    }
    MarkNumber(messageNumber);
    // The message is on the disk before its name makes it visible.
    platform::Status status = workFile_.Close(true);
    if (!status) status = platform::RenameFile(workFileName_, MessageFileName(messageNumber));
    if (!status) number = messageNumber;
    return status;
}
