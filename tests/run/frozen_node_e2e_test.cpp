// A node that stops while it holds a lock (a stopped process, a network file
// system that hangs) costs the other nodes their wait, never their work: each
// keeps its call, and a later run on any node finishes every one, once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/board_logs.h"
#include "support/hudson_reader.h"

namespace {

constexpr int kNodes = 8;
const std::string kStep = "\xFE  ";

std::string CallerName(int task) { return "Caller 0" + std::to_string(task); }

// A process that takes an exclusive lock of one byte of a file, as a node
// does, and stops there until it is let go.
class StoppedHolder {
public:
    StoppedHolder(const std::string& hostPath, off_t offset) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int fd = open(hostPath.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = offset;
            lock.l_len = 1;
            const char held = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1) _exit(2);
            raise(SIGSTOP);
            close(fd);
            _exit(0);
        }
        close(ready[1]);
        char held = 'n';
        if (read(ready[0], &held, 1) != 1) held = 'n';
        close(ready[0]);
        int status = 0;
        holding_ = held == 'y' && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedHolder() { LetGo(); }
    bool Holding() const { return holding_; }
    // SIGCONT: the holder gives the lock back and ends.
    void LetGo() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    bool holding_ = false;
};

struct Frozen {
    const char* what;
    const char* file;  // under the board's root
    off_t offset;
    int blockedExit;  // how the blocked nodes end
};

int Count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// Eight nodes drop their callers while another holds the lock of `frozen`;
// then the holder goes on, and one more run (no drop of its own) finishes
// what the nodes kept. Every caller ends with a record and a count of one,
// one notice and one screen entry.
void EightNodesBehindAFrozenOne(const Frozen& frozen) {
    Board board;
    std::vector<BoardUser> users;
    std::vector<std::pair<std::string, std::string>> lastCalls;
    std::vector<int> tasks;
    for (int task = 1; task <= kNodes; ++task) {
        users.push_back({CallerName(task), ""});
        lastCalls.push_back({CallerName(task), ""});
        tasks.push_back(task);
    }
    LayOutNormalBoard(board, users, lastCalls,
                      {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON", "DOSCREEN", "SCREENFILE=C:\\DROPS"});
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    WriteEmptyHudsonBase(board.Path("HUDSON"));
    board.Write("zemot/ZEMOT.DAT", "");
    board.Write("zemot/ZEMOT.USR", UsrHeader());
    board.Write("DROPS.ANS", "");
    board.Write("DROPS.ASC", "");
    for (int task : tasks) WriteNodeLog(board, task, NormalCall(CallerName(task), {"Lost carrier"}));

    StoppedHolder holder(board.Path(frozen.file), frozen.offset);
    ASSERT_TRUE(holder.Holding());
    // Each node waits its 150 times 100 ms for the lock, all at once.
    const std::vector<RunResult> blocked = RunNodesAtOnce(board, tasks);
    for (const RunResult& run : blocked) {
        EXPECT_EQ(run.exitCode, frozen.blockedExit) << run.output;
        if (frozen.blockedExit != 0) {
            EXPECT_NE(run.output.find("!  I/O error 33 locking"), std::string::npos) << run.output;
        } else {
            // The save that gave up names the lock and the file it waited for.
            ExpectShownInOrder(run.output,
                               {"!  Error saving message", "?  DOS error 33 (lock violation): " + board.Path(frozen.file)});
        }
        EXPECT_NE(run.output.find(" is kept for the next run"), std::string::npos) << run.output;
    }
    holder.LetGo();

    WriteNodeLog(board, 9, NormalCall("Somebody Else", {}));
    board.environment["TASK"] = "9";
    const RunResult after = board.Run({});
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(Count(after.output, "?  Finishing the call of "), kNodes) << after.output;

    std::vector<std::string> expected, records, counts;
    for (int task : tasks) expected.push_back(CallerName(task) + " 1");
    for (const DropRecord& record : ReadDropData(board))
        records.push_back(record.name + " " + std::to_string(record.count) + (record.noticePending ? " marked" : ""));
    for (const UserDropRecord& record : ReadUserDrops(board))
        counts.push_back(record.name + " " + std::to_string(record.drops));
    std::sort(records.begin(), records.end());
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(records, expected);
    EXPECT_EQ(counts, expected);
    const std::vector<HudsonMessage> messages = ReadHudsonMessages(board.Path("HUDSON"));
    const std::string ansi = board.Read("DROPS.ANS"), plain = board.Read("DROPS.ASC");
    // The figures: what each of the eight callers has in the end.
    int recorded = 0, counted = 0, notified = 0, listed = 0, gaveUp = 0;
    for (const RunResult& run : blocked)
        if (run.output.find("I/O error 33") != std::string::npos ||
            run.output.find("Error saving message") != std::string::npos)
            ++gaveUp;
    for (int task : tasks) {
        const std::string name = CallerName(task);
        recorded += std::count_if(records.begin(), records.end(),
                                  [&](const std::string& record) { return record.starts_with(name + " 1"); }) > 0
                        ? 1
                        : 0;
        counted += std::count(counts.begin(), counts.end(), name + " 1") > 0 ? 1 : 0;
        notified += std::count_if(messages.begin(), messages.end(),
                                  [&](const HudsonMessage& message) { return message.to == name; }) == 1 ? 1 : 0;
        listed += Count(ansi, name) == 1 && Count(plain, name) == 1 ? 1 : 0;
    }
    std::printf("frozen holder of %s: %d of %d nodes gave up the lock; in the end %d records, %d counts, "
                "%d notices, %d screen entries\n",
                frozen.what, gaveUp, kNodes, recorded, counted, notified, listed);
    for (int task : tasks) {
        const std::string name = CallerName(task);
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const HudsonMessage& message) { return message.to == name; }),
                  1);
        EXPECT_EQ(Count(ansi, name), 1);
        EXPECT_EQ(Count(plain, name), 1);
    }
    // Finished work is not done again.
    const RunResult again = board.Run({});
    EXPECT_EQ(again.output.find("Finishing the call"), std::string::npos) << again.output;
}

}  // namespace

TEST(FrozenNode, HoldingTheDropDataLock) { EightNodesBehindAFrozenOne({"ZEMOT.DAT", "zemot/ZEMOT.DAT", 0x7FFFFFFF, 33}); }
TEST(FrozenNode, HoldingTheUserDropLock) { EightNodesBehindAFrozenOne({"ZEMOT.USR", "zemot/ZEMOT.USR", 0x7FFFFFFF, 33}); }
TEST(FrozenNode, HoldingTheHudsonLock) { EightNodesBehindAFrozenOne({"MSGINFO.BBS", "HUDSON/MSGINFO.BBS", 406, 0}); }
TEST(FrozenNode, HoldingAScreenFileLock) { EightNodesBehindAFrozenOne({"DROPS.ANS", "DROPS.ANS", 0x7FFFFFFF, 33}); }
