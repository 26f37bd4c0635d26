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

// The statuses of this kind.
namespace jam {

// Status of a save whose lock could not be taken.
constexpr uint16_t kLockFailed = 5;
// Status of a base that cannot be created for want of memory.
constexpr uint16_t kNoMemory = 500;
// Status of a save refused because an offset or a counter of the base would
// pass 32 bits: the base must be packed or renumbered.
constexpr uint16_t kBaseFull = 5100;

}  // namespace jam

class JamArea : public MessageArea {
public:
    // `place`: the base's path without an extension.
    explicit JamArea(const std::string& place);
    ~JamArea() override;

    uint16_t OpenArea() override;
    uint16_t CloseArea() override;
    uint16_t CreateArea() override;
    bool AreaExists() override;
    uint16_t SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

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
    uint16_t scratchStatus_ = 0;  // first failure of the scratch file

    void BeginMessage();
    void ComposeMessage(const OutgoingMessage& message);
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    void WriteKludge(const std::string& text);
    bool LockArea();  // the counters are read anew under the lock
    void SetAttribute(uint32_t bit, bool on);
    void AddSubfield(uint16_t id, const std::string& data);
    void SpillBuffer();
    void DropScratchFile();
    uint16_t ReadHeaderInfo();
    uint16_t WriteHeaderInfo();
    uint16_t ReleaseLock();
    uint16_t SettleInterruptedSave(uint64_t indexSize, uint64_t& records, uint64_t& headerSize);
    uint16_t StoreUnderLock();
    uint16_t AppendText();
};
