// Posting one notice into a Hudson board: the cost in an empty base against
// the cost in a base of many messages. Run by hand:
//   bench_hudson_post [messages in the large base, default 100000] [posts, default 200]
//
// A Hudson base numbers its messages with 16 bits and holds at most 65280
// text blocks, so the large base is laid out directly: one header, index and
// recipient record per message, numbers wrapping at 65535, and at most
// 60000 text blocks (room left for the timed posts) shared out among the
// headers. Posting never reads these records; what could grow with the base
// is only the size of its files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgbase/hudson_area.h"
#include "platform/failure_cause.h"
#include "support/board_fixture.h"
#include "support/message_draft.h"

using namespace hudson;

namespace {

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void LayOutLargeBase(const std::string& dir, uint32_t messages) {
    const uint32_t blocks = std::min<uint32_t>(messages, 60000);
    std::vector<unsigned char> headers(size_t{messages} * kHeaderSize);
    std::vector<unsigned char> index(size_t{messages} * kIndexSize);
    std::vector<unsigned char> toIndex(size_t{messages} * kToIndexSize);
    std::vector<unsigned char> text(size_t{blocks} * kTextBlockSize, 0);
    for (uint32_t i = 0; i < messages; ++i) {
        HeaderRecord h;
        h.number = static_cast<uint16_t>(i % 65535 + 1);
        h.firstBlock = static_cast<uint16_t>(i % blocks);
        h.blockCount = 1;
        h.board = static_cast<uint8_t>(i % kBoardCount + 1);
        h.msgAttr = kAttrLocal | kAttrPrivate;
        h.time = "12:00";
        h.date = "01-01-24";
        h.to = "User " + std::to_string(i);
        h.from = "Zemotica";
        h.subject = "Carrier drop";
        EncodeHeader(h, &headers[size_t{i} * kHeaderSize]);
        EncodeIndex({h.number, h.board}, &index[size_t{i} * kIndexSize]);
        std::copy_n(&headers[size_t{i} * kHeaderSize + kHeaderTo], kToIndexSize, &toIndex[size_t{i} * kToIndexSize]);
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        unsigned char* block = &text[size_t{b} * kTextBlockSize];
        block[0] = 6;
        std::copy_n("Hello\r", 6, block + 1);
    }
    InfoRecord info;
    info.lowest = 1;
    info.highest = static_cast<uint16_t>((messages - 1) % 65535 + 1);
    info.total = static_cast<uint16_t>(messages);
    for (uint32_t i = 0; i < messages; ++i) ++info.perBoard[i % kBoardCount];
    std::vector<unsigned char> infoBytes(kInfoSize);
    EncodeInfo(info, infoBytes.data());
    WriteBytes(dir + "/MSGHDR.BBS", headers);
    WriteBytes(dir + "/MSGIDX.BBS", index);
    WriteBytes(dir + "/MSGTOIDX.BBS", toIndex);
    WriteBytes(dir + "/MSGTXT.BBS", text);
    WriteBytes(dir + "/MSGINFO.BBS", infoBytes);
}

// One notice as the posting code makes it: open, write, save, close.
double PostOnce(const std::string& id) {
    auto start = std::chrono::steady_clock::now();
    MessageAreaRef area;
    if (!OpenMessageArea(area, id)) {
        std::fprintf(stderr, "cannot open %s\n", id.c_str());
        std::exit(1);
    }
    DraftOf(*area).BeginMessage();
    DraftOf(*area).SetMessageKind(kLocalMessage);
    DraftOf(*area).WriteLine("\x01MSGID: 2:250/3 0badcafe");
    for (int line = 0; line < 20; ++line)
        DraftOf(*area).WriteLine("You dropped carrier on this board; please log off properly next time.");
    DraftOf(*area).SetFromName("Zemotica");
    DraftOf(*area).SetToName("John Doe");
    DraftOf(*area).SetSubject("Carrier drop");
    DraftOf(*area).SetPrivateAttr(true);
    DraftOf(*area).SetDateText("01-01-24");
    DraftOf(*area).SetTimeText("12:00:00");
    DraftOf(*area).SetLocalAttr(true);
    DraftOf(*area).WriteKludge("\x01PID: ZEMOT 1.05");
    if (platform::Status status = DraftOf(*area).SaveMessage()) {
        std::fprintf(stderr, "save failed: %s\n", platform::FailureCause(status).c_str());
        std::exit(1);
    }
    CloseMessageArea(area);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double median = 0, mean = 0, low = 0, high = 0;
};

Figures Summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.median = samples[samples.size() / 2];
    for (double s : samples) f.mean += s;
    f.mean /= static_cast<double>(samples.size());
    f.low = samples[samples.size() / 10];
    f.high = samples[samples.size() * 9 / 10];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t messages = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const int posts = argc > 2 ? std::atoi(argv[2]) : 200;
    Board board;
    const std::string emptyDir = board.root + "/empty";
    const std::string largeDir = board.root + "/large";
    std::filesystem::create_directories(largeDir);
    LayOutLargeBase(largeDir, messages);

    std::vector<double> empty, large;
    PostOnce("H001" + emptyDir);  // creates the empty base; not counted
    for (int i = 0; i < posts; ++i) {  // interleaved, so that both meet the same disk
        empty.push_back(PostOnce("H001" + emptyDir));
        large.push_back(PostOnce("H001" + largeDir));
    }
    Figures e = Summarise(empty), l = Summarise(large);
    std::printf("posts per base: %d; large base: %u messages\n", posts, messages);
    std::printf("%-12s %10s %10s %10s %10s  (microseconds per post)\n", "base", "median", "mean", "p10", "p90");
    std::printf("%-12s %10.1f %10.1f %10.1f %10.1f\n", "empty", e.median, e.mean, e.low, e.high);
    std::printf("%-12s %10.1f %10.1f %10.1f %10.1f\n", "large", l.median, l.mean, l.low, l.high);
    std::printf("large/empty median: %.3f\n", l.median / e.median);
    return 0;
}
