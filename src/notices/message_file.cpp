#include "notices/message_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "console/console.h"
#include "msgbase/area_check.h"
#include "notices/templates.h"
#include "platform/failure_cause.h"
#include "runtime/activity_log.h"
#include "runtime/file_failure.h"
#include "runtime/run_state.h"

namespace {

constexpr size_t kMaxNameLength = 50;
constexpr size_t kMaxSubjectLength = 100;
constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxSerialTextLength = 255;
constexpr int kSerialRetakes = 1000;
constexpr size_t kReadBufferSize = 2048;
constexpr size_t kMaxZoneDigits = 2;
constexpr size_t kMaxNetOrNodeDigits = 5;
constexpr size_t kMaxPointDigits = 3;

constexpr char kKludgeMark = '\x01';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFileMark = '\x1A';

const std::string kProgramIdLine = std::string(1, kKludgeMark) + "PID: ZEMOT 1.05";
const std::string kLogoSeparator = std::string(7, ' ') + "\xC4" + std::string(56, '\xCD') + "\xC4";
const std::string kLogoLine = "        Created By: Zemotica 1.05";

// The whole file through the read buffer; a read that fails ends the file
// where it failed, with its failure in `readError`.
std::string ReadMessageFile(platform::File& file, platform::Status& readError) {
    readError = platform::Succeeded();
    std::string contents;
    char buffer[kReadBufferSize];
    size_t got = 0;
    for (;;) {
        readError = RetryingRead(file, buffer, sizeof buffer, got);
        if (readError || got == 0) break;
        contents.append(buffer, got);
    }
    return contents;
}

// A part of the NODE text: blanks removed, then a decimal number of 16 bits.
uint16_t AddressPart(const std::string& text) {
    uint32_t value = 0;
    bool sawDigit = false;
    for (char c : text) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > UINT16_MAX) return 0;
        sawDigit = true;
    }
    return sawDigit ? static_cast<uint16_t>(value) : 0;
}

std::string Between(const std::string& text, size_t from, size_t to) {
    return to > from && from < text.size() ? text.substr(from, to - from) : std::string();
}

std::string UnderscoresToBlanks(std::string text) {
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

bool IsDirective(const std::string& line) {
    if (line.size() < 2 || line[0] != '%') return false;
    switch (line[1]) {
        case 'F': case 'f': case 'T': case 't': case 'S': case 's':
        case 'O': case 'o': case 'D': case 'd': case 'P': case 'p': case 'E': case 'e': return true;
        default: return false;
    }
}

// Directive lines (%F, %T, %S set the header; %O, %D, %P, %E are accepted
// and change nothing). False for a line that is not a directive.
bool TakeDirective(PostingState& state, const std::string& line) {
    if (!IsDirective(line)) return false;
    const std::string value = line.substr(2);
    switch (line[1]) {
        case 'F': case 'f': state.fromName = Cut(value, kMaxNameLength); return true;
        case 'T': case 't': state.toName = Cut(value, kMaxNameLength); return true;
        case 'S': case 's': state.subject = Cut(value, kMaxSubjectLength); return true;
        case 'O': case 'o': case 'D': case 'd': case 'P': case 'p': case 'E': case 'e': return true;
        default: return false;
    }
}

void AddFileLine(OutgoingMessage& message, PostingState& state, const std::string& line) {
    if (line.empty()) message.AddLine(line);
    else if (line[0] == kKludgeMark) message.AddControlLine(line);
    else if (!TakeDirective(state, line)) message.AddLine(ExpandMacros(line, state.toName));
}

void AddCreatedByBlock(OutgoingMessage& message) {
    for (const std::string& line : {std::string(), kLogoSeparator, kLogoLine, kLogoSeparator, std::string()})
        message.AddLine(line);
}

void FillHeader(OutgoingMessage& message, const PostingState& state) {
    message.fromName = UnderscoresToBlanks(state.fromName);
    message.toName = Trim(UnderscoresToBlanks(state.toName));
    message.subject = UnderscoresToBlanks(state.subject);
    // One reading of the clock for both, so that a message written across
    // midnight does not get the old date with the new time.
    const uint32_t now = PackedNow();
    message.dateText = PackedToDateText(now);
    message.timeText = PackedToTimeText(now);
    message.attributes = kMessagePrivate | kMessageLocal;
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// A name that is looked for in its directory's entries: a pattern, or a
// hidden name, which no search finds.
bool IsSearched(const std::string& fullName) {
    const std::string name = fullName.substr(platform::DirectoryPart(fullName).size());
    return HasWildcard(name) || name.empty() || name[0] == '.';
}

// The files to post: every visible match of a pattern. An exact name is not
// searched for: its open finds the one file (the name as spelled first, else
// one that differs from it in case alone).
std::vector<std::string> MatchingFiles(const std::string& fullName) {
    if (!IsSearched(fullName)) return {fullName};
    std::vector<platform::DirectoryEntry> entries;
    if (platform::Status status = platform::SearchDirectory(fullName, entries)) {
        // A directory that is not there holds no match; one that cannot be
        // read is a failure, not "no file".
        if (status.IsMissing()) return {};
        FailOnFile(status);
    }
    const std::string directory = platform::DirectoryPart(fullName);
    std::vector<std::string> names;
    for (const platform::DirectoryEntry& entry : entries)
        if (!entry.hidden) names.push_back(directory + entry.name);
    return names;
}

enum class Opened { Yes, NoSuchFile, Failed };

// Opens a file to post. An exact name that leads to no file, or to a
// directory, is no match: nothing is posted and nothing is shown, as when a
// search finds nothing.
// `status` tells why a file failed to open.
Opened OpenToPost(platform::File& file, const std::string& path, bool searched, platform::Status& status) {
    if (!searched) {
        status = platform::OpenFile(file, path, platform::OpenMode::ReadOwnLinks);
        if (status.ok()) return Opened::Yes;
        if (status.IsMissing()) return Opened::NoSuchFile;
        if (!status.Is(platform::kDosAccessDenied)) return Opened::Failed;
        if (platform::ProbePath(path) == platform::PathKind::Directory) return Opened::NoSuchFile;
    }
    status = RetryingReset(file, path, platform::OpenMode::ReadOwnLinks);
    return status.ok() ? Opened::Yes : Opened::Failed;
}

// Why the area could not be opened, as one line after the failure.
void ShowAreaCause(const std::string& areaId) {
    const AreaState area = CheckMessageArea(areaId);
    const std::string cause = area.usable ? "it could not be opened just now (another program may hold it)" : area.note;
    ShowCause(area.hostPath.empty() ? cause : cause + ": " + area.hostPath);
}

}  // namespace

bool OpensControlLine(const std::string& line) {
    if (line.empty()) return false;
    if (line[0] == kKludgeMark || IsDirective(line)) return true;
    for (const char* opening : {"---", " * Origin:", "SEEN-BY:", "AREA:"})
        if (line.compare(0, std::strlen(opening), opening) == 0) return true;
    return false;
}

// A message file as the sysop's editor saved it: CR, LF or CR LF ends a
// line, ^Z is dropped, and a line is cut after 255 characters, the rest
// continuing as the next line. UTF-8 text is read as the CP437 it spells.
std::vector<std::string> MessageFileLines(const std::string& contents) {
    const std::string text = SysopTextToCp437(contents);
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == kCarriageReturn || c == kLineFeed) {
            if (c == kCarriageReturn && at + 1 < text.size() && text[at + 1] == kLineFeed) ++at;
            lines.push_back(line);
            line.clear();
        } else if (c != kEndOfFileMark) {
            if (line.size() == kMaxLineLength) {  // c begins the next line
                lines.push_back(line);
                line.clear();
            }
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

FidoAddress ReadNodeAddress(const std::string& nodeText) {
    std::string text = nodeText;
    if (text.find('.') == std::string::npos) text += ".0";
    const size_t colon = text.find(':');
    const size_t firstSlash = text.find('/');
    const size_t lastSlash = text.rfind('/');
    const size_t firstDot = text.find('.');
    const size_t lastDot = text.rfind('.');

    std::string zone = colon == std::string::npos ? std::string() : text.substr(0, colon);
    std::string net;
    if (colon != std::string::npos && lastSlash != std::string::npos) net = Between(text, colon + 1, lastSlash);
    const size_t nodeStart = firstSlash == std::string::npos ? 0 : firstSlash + 1;
    std::string node = Between(text, nodeStart, lastDot);
    std::string point = Trim(text.substr(firstDot + 1));

    FidoAddress address;
    address.zone = AddressPart(Cut(zone, kMaxZoneDigits));
    address.net = AddressPart(Cut(net, kMaxNetOrNodeDigits));
    address.node = AddressPart(Cut(node, kMaxNetOrNodeDigits));
    address.point = AddressPart(Cut(point, kMaxPointDigits));
    return address;
}

PostingState MakePostingState(const std::string& fromName, const std::string& subject,
                              const std::string& toName, const std::string& areaId,
                              const std::string& fileName) {
    PostingState state;
    state.fromName = Cut(Trim(fromName), kMaxNameLength);
    state.toName = Cut(Trim(toName), kMaxNameLength);
    state.subject = Cut(subject, kMaxSubjectLength);
    state.areaId = areaId;
    state.fileName = fileName;
    state.messageKind = settings.net ? kNetmailMessage : kLocalMessage;
    state.origin = ReadNodeAddress(settings.node);
    state.destination = state.origin;
    return state;
}

namespace {

uint32_t MessageIdSerial(const PostingState& state, const platform::LocalTime& begun) {
    const std::string timeDigits = Decimal(begun.hour) + Decimal(begun.minute) + Decimal(begun.second) +
                                   Decimal(begun.hundredths);
    return TextCrc32(
        Cut(settings.sysopName + state.toName + state.fromName + state.subject + timeDigits, kMaxSerialTextLength));
}

std::string MessageIdLineWith(const PostingState& state, uint32_t serial) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(serial));
    return std::string(1, kKludgeMark) + "MSGID: " + AddressToText(state.origin) + " " + digits;
}

}  // namespace

std::string MessageIdLine(const PostingState& state, const platform::LocalTime& begun) {
    return MessageIdLineWith(state, MessageIdSerial(state, begun));
}

std::string NextMessageIdLine(const PostingState& state) {
    uint32_t serial = MessageIdSerial(state, platform::Now());
    // Messages begun in one hundredth of a second (a scan's reports to the
    // sysop) would share a serial: the clock is read again until it gives one
    // of its own, for a second at most.
    for (int retake = 0; retake < kSerialRetakes; ++retake) {
        if (std::find(messageIdSerials.begin(), messageIdSerials.end(), serial) == messageIdSerials.end()) break;
        platform::SleepMilliseconds(1);
        serial = MessageIdSerial(state, platform::Now());
    }
    messageIdSerials.push_back(serial);
    return MessageIdLineWith(state, serial);
}

OutgoingMessage ComposeMessageFile(PostingState& state, const std::string& contents) {
    OutgoingMessage message;
    message.kind = state.messageKind;
    if (state.messageKind == kNetmailMessage) {
        message.origin = state.origin;
        message.destination = state.destination;
    }
    message.AddLine(NextMessageIdLine(state));
    for (const std::string& line : MessageFileLines(contents)) AddFileLine(message, state, line);
    if (!settings.clipLogo) AddCreatedByBlock(message);
    FillHeader(message, state);
    message.AddControlLine(kProgramIdLine);
    return message;
}

bool WriteMessageFile(MessageArea& area, PostingState& state, platform::File& messageFile,
                      const std::function<void()>& saved) {
    platform::Status readError;
    const OutgoingMessage message = ComposeMessageFile(state, ReadMessageFile(messageFile, readError));

    // A file that could not be read to its end would make a message without
    // the rest of its text: nothing is saved, and the failure is reported.
    if (readError) {
        ShowErrorAndLog("!  Error saving message", "Error saving message");
        ShowCause(platform::FailureCause(readError));
        return false;
    }
    uint32_t number = 0;
    if (platform::Status status = area.SaveMessage(message, number)) {
        ShowErrorAndLog("!  Error saving message", "Error saving message");
        ShowCause(platform::FailureCause(status));
        return false;
    }
    if (saved) saved();
    console::WriteLine(kStepMark + "Message #" + Decimal(number) + " Saved...");
    LogActivity("Message Saved OK!");
    return true;
}

namespace {

// Steps from the opened file on: the area opened, the message written and
// saved, both closed. True when it was saved.
bool PostOpenedFile(PostingState& state, platform::File& file, const std::function<void()>& onSaved) {
    MessageAreaRef area;
    if (!OpenMessageArea(area, state.areaId)) {
        ShowErrorAndLog("!  Unable to open msg base: " + state.areaId, "Unable to open msg base: " + state.areaId);
        ShowAreaCause(state.areaId);
        platform::CloseFile(file).Ignore();  // the message file is only read
        return false;
    }
    const bool saved = WriteMessageFile(*area, state, file, onSaved);
    CloseMessageArea(area);
    platform::CloseFile(file).Ignore();  // the message file is only read
    return saved;
}

}  // namespace

bool PostMessageFile(const std::string& fromName, const std::string& subject, const std::string& toName,
                     const std::string& areaId, const std::string& fileName,
                     const std::function<void()>& onSaved) {
    bool saved = false, failed = false;
    PostingState state = MakePostingState(fromName, subject, toName, areaId, fileName);
    const std::string fullName = platform::FullPath(state.fileName);
    for (const std::string& path : MatchingFiles(fullName)) {
        platform::File file;
        platform::Status status;
        const Opened opened = OpenToPost(file, path, IsSearched(fullName), status);
        if (opened == Opened::NoSuchFile) continue;
        if (opened == Opened::Failed) {
            ShowErrorAndLog("!  Unable to open msg text file: " + path, "Unable to open msg file: " + path);
            ShowCause(platform::FailureCause(status));
            failed = true;
            continue;
        }
        if (PostOpenedFile(state, file, onSaved)) saved = true;
        else failed = true;
    }
    return saved && !failed;
}

bool PostOpenedMessageFile(const std::string& fromName, const std::string& subject, const std::string& toName,
                           const std::string& areaId, platform::File& file, const std::function<void()>& onSaved) {
    PostingState state = MakePostingState(fromName, subject, toName, areaId, file.name);
    return PostOpenedFile(state, file, onSaved);
}
