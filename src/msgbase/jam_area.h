// A JAM message base: header file .JHR, text file .JDT, index file .JDX and
// last-read file .JLR. A message is built in memory (long texts spill into a
// scratch file) and appended to the base under a lock on the first byte of
// .JHR, with the base's counters reread under that lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/jam_records.h"
#include "msgbase/message_area.h"
#include "platform/dos_files.h"

// A save is refused as a full base when an offset or a counter of the base
// would pass 32 bits: the base must be packed or renumbered.
class JamArea : public MessageArea {
public:
    // `place`: the base's path without an extension.
    explicit JamArea(const std::string& place);
    ~JamArea() override;

    platform::Status OpenArea() override;
    platform::Status CloseArea() override;
    platform::Status CreateArea() override;
    bool AreaExists() override;
    platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    std::string basePath_;
    platform::File headerFile_, textFile_, indexFile_;
    jam::HeaderInfo info_;
    bool locked_ = false;  // the lock on the first byte of .JHR is held
    bool infoChanged_ = false;  // the header info copy differs from the file's

    // The fixed header and the subfields of the message in hand; the header's
    // subfield length tells how much of the room is used.
    jam::MessageHeader header_;
    std::array<unsigned char, jam::kSubfieldRoom> subfields_{};
    std::string sender_, recipient_, subject_, dateText_, timeText_;
    FidoAddress dest_, orig_;
    MessageKind kind_ = kLocalMessage;

    uint32_t textLength_ = 0;
    std::array<char, jam::kTextBufferSize> textBuffer_{};
    uint32_t bufferStart_ = 0;  // text position of the buffer's first character
    platform::File scratchFile_;
    std::string scratchName_;
    platform::Status scratchStatus_;  // first failure of the scratch file

    void BeginMessage();
    void ComposeMessage(const OutgoingMessage& message);
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    void WriteKludge(const std::string& text);
    platform::Status LockArea();  // the counters are read anew under the lock
    void SetAttribute(uint32_t bit, bool on);
    void AddSubfield(uint16_t id, const std::string& data);
    void SpillBuffer();
    void DropScratchFile();
    platform::Status ReadHeaderInfo();
    platform::Status WriteHeaderInfo();
    platform::Status ReleaseLock();
    platform::Status SettleInterruptedSave(uint64_t indexSize, uint64_t& records, uint64_t& headerSize);
    platform::Status StoreUnderLock();
    platform::Status AppendText();
};
