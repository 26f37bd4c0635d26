// /Z with ZAPMSG while other nodes record drops: a drop recorded meanwhile
// is in a report or still in ZEMOT.DAT afterwards, never erased unreported,
// and a notice posted meanwhile is posted once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/hudson_area.h"
#include "support/board_logs.h"
#include "support/hudson_reader.h"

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

int HudsonNoticesTo(const Board& board, const std::string& name) {
    int notices = 0;
    for (const HudsonMessage& message : ReadHudsonMessages(board.root + "/HUDSON"))
        if (message.to == name) ++notices;
    return notices;
}

// Callers notified while a zap runs: a record the zap keeps for a drop whose
// notice was being posted is not left marked, so the caller's next drop is
// only counted; a caller whose drop the zap took off is notified anew.
TEST(ZapRace, ANoticePostedDuringTheZapIsNotPostedAgain) {
    constexpr int kNodes = 8;
    constexpr int kRounds = 12;
    int kept = 0, zapsKeeping = 0, badRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Board board;
        std::vector<BoardUser> users{{"Old Caller", ""}};
        for (int task = 1; task <= kNodes; ++task) users.push_back({CallerName(task), ""});
        LayOutNormalBoard(board, users, {},
                          {"ZAPMSG", "NET", "NODE=1:100/2", "MAILPATH=C:\\MAIL", "SYSOPNAME=Sysop Person",
                           "USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"});
        fs::create_directories(board.Path("MAIL"));
        WriteEmptyHudsonBase(board.Path("HUDSON"));
        board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
        // The zap has a drop to report, so it reads ZEMOT.DAT as the nodes add theirs.
        board.Write("zemot/ZEMOT.DAT", DropDataBytes({{"Old Caller", "", 1}}));
        std::vector<NodeRun> runs;
        for (int task = 1; task <= kNodes; ++task) {
            WriteNodeLog(board, task, NormalCall(CallerName(task), {"Lost carrier"}));
            runs.push_back({task, {}});
            if (task == kNodes / 2) runs.push_back({task, {"/Z"}});
        }
        // Another program of the board holds the message base for a moment,
        // so that the nodes post their notices while the zap runs. It is a
        // process, not a thread: a thread that ends while the nodes are
        // forked could leave a child stuck on a lock of the allocator.
        const std::string infoPath = board.Path("HUDSON/MSGINFO.BBS");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            const int info = open(infoPath.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = hudson::kLockOffset;
            lock.l_len = hudson::kLockLength;
            const char held = info >= 0 && fcntl(info, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1) _exit(1);
            usleep(300000);
            _exit(0);
        }
        ASSERT_GT(holder, 0);
        close(ready[1]);
        char held = 'n';
        ASSERT_EQ(read(ready[0], &held, 1), 1);
        close(ready[0]);
        ASSERT_EQ(held, 'y');
        const std::vector<RunResult> results = RunAtOnce(board, runs);
        int holderStatus = 0;
        waitpid(holder, &holderStatus, 0);
        for (const RunResult& result : results) {
            ASSERT_EQ(result.exitCode, 0) << result.output;
            if (result.output.find("Drops recorded during the zap kept") != std::string::npos) ++zapsKeeping;
        }

        std::map<std::string, bool> stillThere;
        bool bad = false;
        for (const DropRecord& record : ReadDropData(board)) {
            if (record.name == "Old Caller") continue;
            ++kept;
            stillThere[record.name] = true;
            bad = bad || record.noticePending;
        }
        // The next drop of every caller, one node after the other: a second
        // notice only for a caller whose record the zap took off.
        for (int task = 1; task <= kNodes; ++task) {
            const std::string name = CallerName(task);
            ASSERT_EQ(HudsonNoticesTo(board, name), 1) << name;
            board.environment["TASK"] = std::to_string(task);
            AppendNodeLog(board, task, NormalCall(name, {"Lost carrier"}));
            ASSERT_EQ(board.Run({}).exitCode, 0);
            bad = bad || HudsonNoticesTo(board, name) != (stillThere[name] ? 1 : 2);
        }
        badRounds += bad;
    }
    EXPECT_EQ(badRounds, 0) << "rounds in which a caller kept by the zap was notified again";
    // How often the race came out either way, for the record.
    std::printf("%d of %d callers in ZEMOT.DAT after the zap; %d of %d zaps kept drops; %d bad rounds\n", kept,
                kRounds * kNodes, zapsKeeping, kRounds, badRounds);
}

}  // namespace
