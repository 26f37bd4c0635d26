/*
 * Reads the five files of a Hudson message base into memory and cross-checks their records,
 * collecting disagreements as fault lines. CheckHudsonBase loads the bytes and hands them to
 * CheckBytes, which compares headers with indexes, text blocks and the counters of MSGINFO.BBS and
 * gathers the messages. When that finds an inconsistent base, a trimmed copy goes through
 * CheckBytes a second time to tell one interrupted save from real damage. KeepsMessages then
 * compares the messages of two such checks.
 */
#include "support/hudson_check.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <sstream>

using namespace hudson;

namespace {

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    // The error_code overload keeps a failed lookup from throwing. A missing path or a directory
    // gives false and leaves `bytes` alone, while an empty file gives true with empty bytes, a
    // difference CheckBytes relies on.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    bytes = contents.str();
    return true;
}

// Does no bounds check: callers first make sure that a whole record lies at `offset`. The pointer
// holds only while the string is unchanged.
const unsigned char* At(const std::string& bytes, size_t offset) {
    return reinterpret_cast<const unsigned char*>(bytes.data() + offset);
}

}  // namespace

std::string HudsonCheck::Report() const {
    std::string text = state == kConsistent   ? "consistent"
                       : state == kNotMade    ? "not made yet"
                       : state == kUnfinished ? "one save unfinished"
                                              : "inconsistent";
    // An unfinished base lists its faults too, since CheckHudsonBase carries them over.
    for (const std::string& fault : faults) text += "\n  " + fault;
    return text;
}

namespace {

// The flags tell a missing file from an empty one. Holding the contents in memory lets a trimmed
// copy be checked without touching the disk.
struct BaseBytes {
    std::string info, index, toIndex, headers, text;
    bool hasInfo = false, hasIndex = false, hasToIndex = false, hasHeaders = false, hasText = false;
};

HudsonCheck CheckBytes(const BaseBytes& bytes) {
    HudsonCheck check;
    auto fault = [&](const std::string& what) { check.faults.push_back(what); };
    const std::string& info = bytes.info;
    const std::string& index = bytes.index;
    const std::string& toIndex = bytes.toIndex;
    const std::string& headers = bytes.headers;
    const std::string& text = bytes.text;
    const bool hasInfo = bytes.hasInfo, hasIndex = bytes.hasIndex, hasToIndex = bytes.hasToIndex,
               hasHeaders = bytes.hasHeaders, hasText = bytes.hasText;

    if (!hasInfo) {
        // A base half made: fine as long as no message is in it yet.
        if (index.empty() && toIndex.empty() && headers.empty() && text.empty()) {
            check.state = HudsonCheck::kNotMade;
        } else {
            fault("MSGINFO.BBS missing beside files that hold data");
        }
        return check;
    }
    if (!hasIndex || !hasToIndex || !hasHeaders || !hasText) fault("MSGINFO.BBS there but another file missing");
    // Must come before DecodeInfo, which would otherwise read a short buffer. Without the counters
    // nothing further can be compared, so the check stops here.
    if (info.size() != kInfoSize) {
        fault("MSGINFO.BBS of " + std::to_string(info.size()) + " bytes");
        return check;
    }
    check.info = DecodeInfo(At(info, 0));
    for (auto [name, bytes, size] : {std::tuple{"MSGIDX.BBS", &index, kIndexSize},
                                     std::tuple{"MSGTOIDX.BBS", &toIndex, kToIndexSize},
                                     std::tuple{"MSGHDR.BBS", &headers, kHeaderSize},
                                     std::tuple{"MSGTXT.BBS", &text, kTextBlockSize}}) {
        if (bytes->size() % size != 0)
            fault(std::string(name) + " ends in a torn record (" + std::to_string(bytes->size()) + " bytes)");
    }
    // Division drops a torn tail, already reported above, so the loop below sees whole headers
    // only.
    const size_t count = headers.size() / kHeaderSize;
    if (index.size() / kIndexSize != count || toIndex.size() / kToIndexSize != count)
        fault("record counts differ: " + std::to_string(count) + " headers, " +
              std::to_string(index.size() / kIndexSize) + " MSGIDX, " + std::to_string(toIndex.size() / kToIndexSize) +
              " MSGTOIDX");

    const size_t blocks = text.size() / kTextBlockSize;
    // For each text block, the header that last claimed it, or -1 while unclaimed. Blocks left
    // unclaimed are no fault.
    std::vector<int> owner(blocks, -1);
    std::map<int, unsigned> perBoard;
    unsigned active = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string where = "header " + std::to_string(i);
        CheckedHudsonMessage message;
        message.header = headers.substr(i * kHeaderSize, kHeaderSize);
        const HeaderRecord h = DecodeHeader(At(headers, i * kHeaderSize));
        // Numbers must rise strictly from 1 or more, but gaps are allowed: 1, 2, 5 passes, while
        // 1, 5, 5 faults at the third header.
        if (h.number == 0 || h.number <= previous)
            fault(where + ": number " + std::to_string(h.number) + " after " + std::to_string(previous));
        previous = h.number;
        if (h.board < 1 || h.board > kBoardCount) fault(where + ": board " + std::to_string(h.board));
        const bool deleted = (h.msgAttr & kAttrDeleted) != 0;
        if (!deleted) {
            ++active;
            // A map takes even a board number out of range, which was reported above, without
            // writing outside an array.
            ++perBoard[h.board];
        }
        // The index may hold fewer records than there are headers; the count mismatch is reported
        // already, so only records that exist are read.
        if ((i + 1) * kIndexSize <= index.size()) {
            const IndexRecord entry = DecodeIndex(At(index, i * kIndexSize));
            // A deleted message may keep its number in the index or have 0xFFFF there; its board
            // must match either way.
            if ((entry.number != h.number && !(deleted && entry.number == 0xFFFF)) || entry.board != h.board)
                fault(where + ": MSGIDX.BBS says number " + std::to_string(entry.number) + " board " +
                      std::to_string(entry.board));
        }
        if ((i + 1) * kToIndexSize <= toIndex.size() &&
            toIndex.compare(i * kToIndexSize, kToIndexSize, message.header, kHeaderTo, kToIndexSize) != 0)
            fault(where + ": MSGTOIDX.BBS differs from its To field");
        if (h.blockCount == 0) fault(where + ": no text block");
        // A range past the end is reported and its text left empty, which keeps the loop below
        // inside `owner` and `text`. With 12 blocks, first block 10 and count 3 reach 13 and fail.
        if (size_t{h.firstBlock} + h.blockCount > blocks) {
            fault(where + ": text blocks " + std::to_string(h.firstBlock) + "+" + std::to_string(h.blockCount) +
                  " beyond the " + std::to_string(blocks) + " of MSGTXT.BBS");
        } else {
            for (size_t block = h.firstBlock; block < size_t{h.firstBlock} + h.blockCount; ++block) {
                // Deleted headers claim their blocks as well, so a live message sharing one is a
                // fault.
                if (owner[block] >= 0)
                    fault(where + ": text block " + std::to_string(block) + " shared with header " +
                          std::to_string(owner[block]));
                owner[block] = static_cast<int>(i);
                // A block starts with a byte giving the number of text bytes used in it.
                const unsigned used = static_cast<unsigned char>(text[block * kTextBlockSize]);
                message.text.append(text, block * kTextBlockSize + 1, used);
            }
        }
        check.messages.push_back(std::move(message));
    }
    // With no headers there is no last number to compare, so the stored highest is left unchecked.
    if (count > 0 && check.info.highest != previous)
        fault("highest number " + std::to_string(check.info.highest) + ", last header " + std::to_string(previous));
    if (check.info.total != active)
        fault("total " + std::to_string(check.info.total) + ", headers not deleted " + std::to_string(active));
    for (int board = 1; board <= kBoardCount; ++board) {
        const unsigned counted = check.info.perBoard[board - 1];
        if (counted != perBoard[board])
            fault("board " + std::to_string(board) + " counts " + std::to_string(counted) + ", headers " +
                  std::to_string(perBoard[board]));
    }
    check.state = check.faults.empty() ? HudsonCheck::kConsistent : HudsonCheck::kInconsistent;
    return check;
}

}  // namespace

HudsonCheck CheckHudsonBase(const std::string& hostDirectory) {
    const std::string dir = hostDirectory + "/";
    BaseBytes bytes;
    bytes.hasInfo = ReadFileBytes(dir + "MSGINFO.BBS", bytes.info);
    bytes.hasIndex = ReadFileBytes(dir + "MSGIDX.BBS", bytes.index);
    bytes.hasToIndex = ReadFileBytes(dir + "MSGTOIDX.BBS", bytes.toIndex);
    bytes.hasHeaders = ReadFileBytes(dir + "MSGHDR.BBS", bytes.headers);
    bytes.hasText = ReadFileBytes(dir + "MSGTXT.BBS", bytes.text);
    HudsonCheck check = CheckBytes(bytes);
    // Only an inconsistent base whose counters could be decoded is tried as an unfinished save.
    if (check.state != HudsonCheck::kInconsistent || bytes.info.size() != kInfoSize) return check;

    // The footprint of one save cut off before MSGINFO.BBS: a last header
    // numbered one above the highest, perhaps its index records, text blocks
    // and torn tails. Without them the base must be consistent.
    const size_t headers = bytes.headers.size() / kHeaderSize;
    if (headers == 0) return check;
    const HeaderRecord last = DecodeHeader(At(bytes.headers, (headers - 1) * kHeaderSize));
    // With a highest number of 7, the last header must be 8; any other number is not the mark of a
    // single uncounted save.
    if (last.number != uint32_t{check.info.highest} + 1) return check;
    const size_t kept = headers - 1;
    BaseBytes counted = bytes;
    counted.headers.resize(kept * kHeaderSize);
    // Only ever shortened: growing a short index would fill it with zero bytes, whereas left short
    // it still fails the count comparison.
    if (counted.index.size() > kept * kIndexSize) counted.index.resize(kept * kIndexSize);
    if (counted.toIndex.size() > kept * kToIndexSize) counted.toIndex.resize(kept * kToIndexSize);
    // Drops just a torn block. Whole blocks of the interrupted save may stay, as unclaimed ones
    // raise no fault.
    counted.text.resize(counted.text.size() / kTextBlockSize * kTextBlockSize);
    HudsonCheck settled = CheckBytes(counted);
    if (settled.state != HudsonCheck::kConsistent) return check;
    settled.state = HudsonCheck::kUnfinished;
    // The result holds the messages without the uncounted one, but the faults of the base as it is
    // on disk.
    settled.faults = check.faults;
    return settled;
}

// True when `later` begins with all of `earlier` in the same order; A, B against A, B, C passes,
// against A, C, B fails. Headers are compared byte for byte, so a changed attribute also counts as
// a loss.
bool KeepsMessages(const std::vector<CheckedHudsonMessage>& earlier,
                   const std::vector<CheckedHudsonMessage>& later) {
    if (later.size() < earlier.size()) return false;
    for (size_t i = 0; i < earlier.size(); ++i)
        if (earlier[i].header != later[i].header || earlier[i].text != later[i].text) return false;
    return true;
}
