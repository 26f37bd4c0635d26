// Posting one notice into a JAM base of 100,000 messages costs what posting
// into an empty one costs: the writer appends, and reads only the last index
// record and the header it points at.
//
// Run by hand: bench_jam_post [messages in the big base] [posts per base]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgbase/jam_area.h"
#include "support/board_fixture.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"

namespace fs = std::filesystem;

namespace {

void WriteEmptyBase(const std::string& base) {
    std::string info(1024, '\0');
    info.replace(0, 4, std::string("JAM\0", 4));
    info[20] = 1;  // base message number 1
    for (const char* extension : {".JHR", ".JDT", ".JDX", ".JLR"}) {
        std::ofstream out(base + extension, std::ios::binary | std::ios::trunc);
        if (std::string(extension) == ".JHR") out.write(info.data(), static_cast<std::streamsize>(info.size()));
    }
}

const std::string& NoticeBody() {
    static const std::string body = [] {
        std::string text;
        for (int line = 0; line < 16; ++line)
            text += "You dropped carrier on this board; please log off with G next time.\r";
        return text;
    }();
    return body;
}

// One notice the way the posting code writes it.
void ComposeNotice(MessageArea& area, int serial) {
    NoticeSteps steps;
    steps.msgIdLine = "\x01MSGID: 2:250/3 " + std::to_string(10000000 + serial);
    steps.to = "Caller " + std::to_string(serial % 997);
    StartNotice(area, steps);
    DraftOf(area).WriteText(NoticeBody());
    FinishNotice(area, steps);
}

// Open, compose, save, close: the posting code's whole use of the base.
double TimedPost(const std::string& base, int serial) {
    auto start = std::chrono::steady_clock::now();
    MessageAreaRef area;
    if (!OpenMessageArea(area, "J" + base)) {
        std::fprintf(stderr, "cannot open %s\n", base.c_str());
        std::exit(1);
    }
    ComposeNotice(*area, serial);
    if (!DraftOf(*area).SaveMessage().ok()) {
        std::fprintf(stderr, "save failed in %s\n", base.c_str());
        std::exit(1);
    }
    CloseMessageArea(area);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct Summary {
    double median, mean, p90;
};

Summary Summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) sum += s;
    return {samples[samples.size() / 2], sum / samples.size(), samples[samples.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
    int bigCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    int posts = argc > 2 ? std::atoi(argv[2]) : 1000;
    Board board;
    fs::current_path(board.work);
    fs::create_directories(board.root + "/msg");
    const std::string big = board.root + "/msg/BIG";
    WriteEmptyBase(big);

    auto fillStart = std::chrono::steady_clock::now();
    {
        MessageAreaRef area;
        if (!OpenMessageArea(area, "J" + big)) return 1;
        for (int i = 0; i < bigCount; ++i) {
            ComposeNotice(*area, i);
            if (!DraftOf(*area).SaveMessage().ok()) return 1;
        }
        CloseMessageArea(area);
    }
    double fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
    std::printf("filled BIG with %d messages in %.1f s: .JHR %ju bytes, .JDT %ju bytes, .JDX %ju bytes\n", bigCount,
                fillSeconds, static_cast<uintmax_t>(fs::file_size(big + ".JHR")),
                static_cast<uintmax_t>(fs::file_size(big + ".JDT")),
                static_cast<uintmax_t>(fs::file_size(big + ".JDX")));

    // Take turns so that drift of the machine hits every base alike. A fresh
    // base is empty for each post; the growing one starts empty and ends
    // with `posts` messages.
    const std::string growing = board.root + "/msg/GROWING";
    WriteEmptyBase(growing);
    std::vector<double> freshTimes, growingTimes, bigTimes;
    for (int i = 0; i < posts; ++i) {
        const std::string fresh = board.root + "/msg/E" + std::to_string(i);
        WriteEmptyBase(fresh);
        freshTimes.push_back(TimedPost(fresh, i));
        growingTimes.push_back(TimedPost(growing, i));
        bigTimes.push_back(TimedPost(big, i));
    }
    Summary f = Summarize(freshTimes), g = Summarize(growingTimes), b = Summarize(bigTimes);
    std::printf("posts per base: %d (open, compose, save, close)\n", posts);
    std::printf("fresh empty base:      median %7.1f us  mean %7.1f us  p90 %7.1f us\n", f.median, f.mean, f.p90);
    std::printf("base from 0 to %5d:  median %7.1f us  mean %7.1f us  p90 %7.1f us\n", posts, g.median, g.mean,
                g.p90);
    std::printf("base of %6d msgs:    median %7.1f us  mean %7.1f us  p90 %7.1f us\n", bigCount, b.median, b.mean,
                b.p90);
    std::printf("ratio big/growing (median): %.2f, big/fresh: %.2f\n", b.median / g.median, b.median / f.median);
    return 0;
}
