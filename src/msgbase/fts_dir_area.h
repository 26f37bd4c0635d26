// A directory of FTS-0001 stored messages (netmail): one file N.MSG per
// message, a 190-byte header followed by the text. Each message is built in
// a work file under a unique name and renamed to its number when saved, so
// other programs never see it half-written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/fts_records.h"
#include "msgbase/message_area.h"
#include "platform/dos_files.h"

// The directory's limits.
namespace fts {

// One bit for each message number 0 to 32007; names above 31999 are not read.
constexpr size_t kNumberMapSize = 4001;
constexpr uint32_t kHighestReadNumber = 31999;
// The number of the first message into a directory without one.
constexpr uint32_t kFirstMessageNumber = 2;

constexpr size_t kWindowSize = 4000;

}  // namespace fts

// A file seen through one 4000-byte window: reads and writes inside the
// window touch only memory; the window is written back when it moves and when
// the file is closed. The first failure is kept and reported by Close.
class WindowedFile {
public:
    // Creates the file new and empty, then opens it read-write.
    platform::Status Open(const std::string& name);
    // `toDisk`: the file's data is flushed to the disk before it is closed.
    platform::Status Close(bool toDisk = false);
    bool IsOpen() const { return file_.IsOpen(); }
    void WriteAt(uint32_t position, const void* data, size_t count);

private:
    platform::File file_;
    std::array<unsigned char, fts::kWindowSize> window_{};
    uint32_t windowStart_ = 0;
    size_t windowLength_ = 0;  // bytes of the window that the file holds
    bool loaded_ = false;
    bool changed_ = false;
    platform::Status status_;

    bool MoveWindow(uint32_t position);
    void WriteBack();
};

class FtsDirArea : public MessageArea {
public:
    // `place`: the directory of the messages.
    explicit FtsDirArea(const std::string& place);
    ~FtsDirArea() override;

    platform::Status OpenArea() override;
    platform::Status CloseArea() override;
    platform::Status CreateArea() override;
    bool AreaExists() override;
    platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    WindowedFile workFile_;
    uint32_t writePosition_ = fts::kHeaderSize;
    std::string workFileName_;
    bool hasWorkFile_ = false;
    platform::Status status_;
    std::string directory_;
    FidoAddress dest_, orig_;
    std::string dateText_, timeText_;
    MessageKind kind_ = kLocalMessage;
    std::array<unsigned char, fts::kNumberMapSize> numberMap_{};
    // The header of the message in hand, written to the work file whenever
    // a field of it is set.
    fts::StoredHeader header_;

    void BeginMessage();
    void ComposeMessage(const OutgoingMessage& message);
    void SetDateText(const std::string& date);
    void SetTimeText(const std::string& time);
    void SetOrigAddress(const FidoAddress& address);
    void SetDestAddress(const FidoAddress& address);
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    uint32_t GetHighNumber();
    void WriteHeader();
    void WriteIntlLine();
    void WriteAddressLines(const char* pointKeyword, uint16_t point, const FidoAddress& otherEnd);
    void RebuildNumberMap();
    void MarkNumber(uint32_t number);
    uint16_t NextNumber();
    void DropWorkFile();
    std::string MessageFileName(uint32_t number) const;
};
