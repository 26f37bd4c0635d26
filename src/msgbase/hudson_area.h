// One board of a Hudson message base: MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS,
// MSGHDR.BBS and MSGTXT.BBS in one directory, shared by up to 200 boards and
// by the board's other programs on every node.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/hudson_records.h"
#include "msgbase/message_area.h"
#include "platform/dos_files.h"

// The base's refusals: a board outside 1 to 200 (refused by OpenArea before a file
// is made or changed), files that disagree in size, a full base, and a base
// with no message number or counter left (one of them is at 65535: the sysop
// must pack or renumber it before a message can be added).
class HudsonArea : public MessageArea {
public:
    // `place`: the board number in three digits, then the base's directory.
    explicit HudsonArea(const std::string& place);
    ~HudsonArea() override;

    platform::Status OpenArea() override;
    platform::Status CloseArea() override;
    platform::Status CreateArea() override;
    bool AreaExists() override;
    platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) override;

private:
    // Byte sizes of the four append files, as a save found them.
    struct AppendEnds {
        uint64_t index = 0, toIndex = 0, text = 0, header = 0;
    };

    enum FileCheck { kFilesGood = 0, kFilesMissing = 1, kFilesDisagree = 2 };
    FileCheck CheckFiles();
    bool OpenStandingFiles();
    bool AllFilesThere();
    bool BaseBeingMade();
    platform::Status LockArea();  // takes the base lock and reads the counters anew
    // Under the base lock, with the counters just read: settles what a save
    // that was cut off (a kill, a power cut) appended without ever reaching
    // MSGINFO.BBS. Nothing else is touched.
    platform::Status SettleUnfinishedSave();
    platform::Status CountUnfinishedMessage(const hudson::HeaderRecord& last);
    bool NumbersLeft() const;  // no counter the save raises is at its top
    // Puts each append file at the end of its last whole record; `records`
    // receives the record counts of MSGIDX, MSGTOIDX, MSGTXT and MSGHDR.
    platform::Status MoveToEnds(uint64_t records[4]);
    // The steps of a save: the header and text blocks of the message, room
    // for it in the base, its appends, and the take-back of what it appended.
    void ComposeMessage(const OutgoingMessage& message);
    platform::Status CheckRoom(const uint64_t records[4]) const;
    platform::Status AppendMessage(const uint64_t records[4]);
    // Cuts each append file whose size passes its end back to it, the text
    // first and the header last, then flushes them. A failure ends the cut
    // there when `stopAtFailure`; the first failure is returned.
    platform::Status TakeBackAppends(const AppendEnds& ends, const AppendEnds& sizes, bool stopAtFailure);
    platform::Status ReadInfo();   // the MSGINFO.BBS record into memory, from its start
    platform::Status WriteInfo();  // the MSGINFO.BBS record from memory, at its start
    platform::Status FlushAppendFiles();
    platform::Status ReleaseLock();  // gives the base lock back, writing nothing
    void CloseFiles();
    void WriteChar(char c);
    void WriteLine(const std::string& text);
    unsigned char* Block(int block) { return &text_[static_cast<size_t>(block - 1) * hudson::kTextBlockSize]; }

    std::string directory_;
    uint16_t board_ = 0;
    std::string infoName_, indexName_, toIndexName_, headerName_, textName_;
    platform::File infoFile_, indexFile_, toIndexFile_, headerFile_, textFile_;
    bool open_ = false;
    bool locked_ = false;

    hudson::HeaderRecord header_;
    hudson::InfoRecord info_;
    std::array<unsigned char, hudson::kMessageBlocks * hudson::kTextBlockSize> text_{};
    int currentBlock_ = 1;
    int blockUsed_ = 0;
};
