// /Z with ZAPMSG while other nodes record drops: a drop recorded meanwhile
// is in a report or still in ZEMOT.DAT afterwards, never erased unreported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_logs.h"

namespace fs = std::filesystem;

namespace {

std::string CallerName(int task) { return "Caller " + std::string(task < 10 ? "0" : "") + std::to_string(task); }

// "name" -> count over every report stored as netmail in the directory.
std::map<std::string, int> ReportedDrops(const std::string& directory) {
    std::map<std::string, int> reported;
    const std::regex line("(Caller \\d\\d) +(\\d+)");
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        const std::string bytes = contents.str();
        if (bytes.size() <= 190) continue;
        std::string text = bytes.substr(190);
        text = text.substr(0, text.find('\0'));
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\r', at);
            if (end == std::string::npos) end = text.size();
            std::smatch match;
            const std::string one = text.substr(at, end - at);
            if (std::regex_match(one, match, line)) reported[match.str(1)] += std::stoi(match.str(2));
            at = end + 1;
        }
    }
    return reported;
}

TEST(ZapRace, DropsRecordedDuringTheZapAreReportedOrKept) {
    constexpr int kNodes = 12;
    constexpr int kZaps = 3;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Board board;
        std::vector<BoardUser> users;
        for (int task = 1; task <= kNodes + 2; ++task) users.push_back({CallerName(task), ""});
        LayOutNormalBoard(board, users, {},
                          {"ZAPMSG", "NET", "NODE=1:100/2", "MAILPATH=C:\\MAIL", "SYSOPNAME=Sysop Person"});
        fs::create_directories(board.Path("MAIL"));
        // Two callers are in ZEMOT.DAT before the zaps start; they drop again
        // meanwhile, and their drops are only counted.
        board.Write("zemot/ZEMOT.DAT",
                    DropDataBytes({{CallerName(kNodes + 1), "", 1}, {CallerName(kNodes + 2), "", 1}}));
        std::vector<NodeRun> runs;
        for (int task = 1; task <= kNodes + 2; ++task) {
            // No notice template: each run ends right after recording its drop.
            WriteNodeLog(board, task, NormalCall(CallerName(task), {"Lost carrier"}));
            runs.push_back({task, {}});
            if (task <= kZaps) runs.push_back({task, {"/Z"}});
        }
        for (const RunResult& result : RunAtOnce(board, runs)) EXPECT_EQ(result.exitCode, 0) << result.output;

        std::map<std::string, int> seen = ReportedDrops(board.Path("MAIL"));
        for (const DropRecord& record : ReadDropData(board)) seen[record.name] += record.count;
        // Each drop was reported once or is still there: none is erased
        // unreported, none is reported twice.
        for (int task = 1; task <= kNodes + 2; ++task)
            EXPECT_EQ(seen[CallerName(task)], task <= kNodes ? 1 : 2) << CallerName(task);
    }
}

}  // namespace
