/*
 * Composes logs, user files and configuration for a normal run, converts drop records to and from
 * bytes, and starts several programs on one board together. The layout functions write through
 * Board with paths relative to its root, while the configuration names the same places as C:
 * paths, so the two must change together. Child processes are started in two steps:
 * PrepareBoardExec allocates the argument and environment arrays, and ExecPrepared makes the
 * system calls after the fork. RunAtOnce joins these with a pipe that holds every child back until
 * all of them exist.
 */
#include "support/board_logs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/console.h"

namespace {

// The same day in the form of each log layout; this one is 13 characters long, which fills the
// date columns of LogSeparator.
const char* const kCallDate = "Sun 20 Dec 26";
const char* const kExpandedDate = "201226";

// The hour stays 22 and minutes wrap, so minute 61 gives 22:01:00. A call keeps rising times with
// up to 58 events, as its log-off then falls on 22:59:00.
std::string Clock(int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "22:%02d:00", minute % 60);
    return text;
}

template <typename Record>
std::vector<Record> ReadRecords(const std::string& bytes, size_t size, size_t first,
                                Record (*decode)(const unsigned char*)) {
    std::vector<Record> records;
    // `first` counts records to skip, and an incomplete record at the end is ignored. With a size
    // of 10, 25 bytes give the records at 0 and 10, or just the one at 10 when `first` is 1.
    for (size_t at = first * size; at + size <= bytes.size(); at += size)
        records.push_back(decode(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
    return records;
}

}  // namespace

std::string ExpandedLogLine(const std::string& date, const std::string& time, const std::string& text) {
    return "> " + date + " " + time + "  " + text;
}

std::vector<std::string> NormalCall(const std::string& name, const std::vector<std::string>& events) {
    std::vector<std::string> lines{LogSeparator(std::string(kCallDate) + ", RemoteAccess 2.62"),
                                   LogLine(Clock(0), "Connect 28800, ARQ/V34"),
                                   LogLine(Clock(0), name + " on-line at 28800 bps")};
    // Minute 0 belongs to the connect and log-on lines. Two events get 22:01:00 and 22:02:00, and
    // the log-off gets 22:03:00.
    int minute = 1;
    for (const std::string& event : events) lines.push_back(LogLine(Clock(minute++), event));
    lines.push_back(LogLine(Clock(minute), name + " off-line. Time used: 4 minutes"));
    return lines;
}

std::vector<std::string> ExpandedCall(const std::string& name, const std::vector<std::string>& events) {
    std::vector<std::string> lines{"", ExpandedLogLine(kExpandedDate, Clock(0), "Connect 28800, ARQ/V34"),
                                   ExpandedLogLine(kExpandedDate, Clock(0), name + " on-line at 28800 bps")};
    int minute = 1;
    for (const std::string& event : events) lines.push_back(ExpandedLogLine(kExpandedDate, Clock(minute++), event));
    lines.push_back(ExpandedLogLine(kExpandedDate, Clock(minute), name + " off-line. Time used: 4 minutes"));
    return lines;
}

void LayOutNormalBoard(Board& board, const std::vector<BoardUser>& users,
                       const std::vector<std::pair<std::string, std::string>>& lastCalls,
                       const std::vector<std::string>& extraConfig) {
    board.environment["TASK"] = "1";
    // NodeLogName builds the same file name with the task number in place of *N, so node 1 has
    // RA1.LOG.
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", "C:\\MSGBASE");
    board.WriteUsers(users, "msgbase", "msgbase/USERS.BBS");
    board.WriteLastCall(lastCalls);
    std::vector<std::string> config{"USERFILE=C:\\MSGBASE\\USERS.BBS"};
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    board.WriteConfig(config);
}

std::string NodeLogName(int task) { return "RA" + std::to_string(task) + ".LOG"; }

void WriteNodeLog(const Board& board, int task, const std::vector<std::string>& lines) {
    board.Write("ra/" + NodeLogName(task), JoinCrLf(lines));
}

void AppendNodeLog(const Board& board, int task, const std::vector<std::string>& lines) {
    const std::string path = "ra/" + NodeLogName(task);
    // The log is read and written back whole with the new lines behind it; a log that does not
    // exist yet counts as empty.
    board.Write(path, (board.Exists(path) ? board.Read(path) : std::string()) + JoinCrLf(lines));
}

std::vector<DropRecord> ReadDropData(const Board& board) {
    // Starts at record 0, since this file has no header, and gives an empty list when the file is
    // missing.
    return ReadRecords<DropRecord>(board.Read("zemot/ZEMOT.DAT"), kDropRecordSize, 0, DecodeDropRecord);
}

std::vector<UserDropRecord> ReadUserDrops(const Board& board) {
    // Starting at kFirstUserDropIndex leaves out the header record, which UsrHeader produces.
    return ReadRecords<UserDropRecord>(board.Read("zemot/ZEMOT.USR"), kUserDropRecordSize, kFirstUserDropIndex,
                                       DecodeUserDropRecord);
}

std::string UsrRecord(const std::string& name, uint16_t drops, bool deleted) {
    UserDropRecord record{name, drops, deleted};
    unsigned char bytes[kUserDropRecordSize];
    EncodeUserDropRecord(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

std::string UsrHeader() {
    unsigned char bytes[kUserDropRecordSize];
    EncodeUserDropHeader(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

std::string DropDataBytes(const std::vector<DropRecord>& records) {
    std::string bytes;
    for (const DropRecord& record : records) {
        unsigned char raw[kDropRecordSize];
        EncodeDropRecord(record, raw);
        bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
    }
    return bytes;
}

std::string Shown(const std::string& cp437) { return console::Cp437ToUtf8(cp437); }

void ExpectShownInOrder(const std::string& output, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(Shown(line), at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << output;
        // Moving one past the start of the match makes a repeated line need a second occurrence.
        // After a miss the position stays, so the remaining lines are still checked from the last
        // match.
        if (found != std::string::npos) at = found + 1;
    }
}

BoardExec PrepareBoardExec(const Board& board, const std::string& binary, const std::vector<std::string>& arguments,
                           const std::string& outputPath, int task) {
    BoardExec run;
    run.work = board.work;
    run.outputPath = outputPath;
    run.binary = binary;
    const char* path = std::getenv("PATH");
    run.envText.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    for (const auto& [key, value] : board.environment)
        if (task <= 0 || key != "TASK") run.envText.push_back(key + "=" + value);
    if (task > 0) run.envText.push_back("TASK=" + std::to_string(task));
    // These pointers stay valid when the BoardExec is moved, because the string buffers' vector
    // goes along with it. A copy would still point into the strings of its source.
    for (auto& entry : run.envText) run.envp.push_back(entry.data());
    run.envp.push_back(nullptr);
    run.argText.push_back(binary);
    run.argText.insert(run.argText.end(), arguments.begin(), arguments.end());
    for (auto& entry : run.argText) run.argv.push_back(entry.data());
    run.argv.push_back(nullptr);
    return run;
}

void ExecPrepared(const BoardExec& run) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Exit codes tell the failures apart: 126 when the work directory cannot be entered, 127 when
    // the program cannot be executed.
    if (chdir(run.work.c_str()) != 0) _exit(126);
    execve(run.binary.c_str(), run.argv.data(), run.envp.data());
    _exit(127);
}

void ExecOnBoard(const Board& board, const std::string& binary, const std::vector<std::string>& arguments,
                 const std::string& outputPath, int task) {
    // The preparation allocates memory, so a threaded process should call PrepareBoardExec before
    // its fork and ExecPrepared after it, as RunAtOnce does.
    ExecPrepared(PrepareBoardExec(board, binary, arguments, outputPath, task));
}

std::vector<RunResult> RunNodesAtOnce(const Board& board, const std::vector<int>& tasks) {
    std::vector<NodeRun> runs;
    for (int task : tasks) runs.push_back({task, {}});
    return RunAtOnce(board, runs);
}

std::vector<RunResult> RunAtOnce(const Board& board, const std::vector<NodeRun>& runs) {
    int gate[2];
    // Without the pipe nothing is started and the result is empty, so a caller should check the
    // size before indexing.
    if (pipe(gate) != 0) return {};
    // Tests hold files from other threads meanwhile: every run is made
    // before the first fork.
    std::vector<BoardExec> prepared;
    for (size_t run = 0; run < runs.size(); ++run)
        prepared.push_back(PrepareBoardExec(board, board.binary, runs[run].arguments,
                                            board.root + "/.run" + std::to_string(run) + ".out", runs[run].task));
    std::vector<pid_t> children;
    for (size_t run = 0; run < runs.size(); ++run) {
        pid_t child = fork();
        if (child == 0) {
            // The child must drop its own copy of the write end, or its read below would never see
            // the end of the pipe.
            close(gate[1]);
            char byte;
            // Every node waits here until all are forked, then all start.
            while (read(gate[0], &byte, 1) > 0) {
            }
            ExecPrepared(prepared[run]);
        }
        children.push_back(child);
    }
    close(gate[0]);
    // No byte is ever written: closing the last write end makes each waiting read return 0. This
    // has to come before waitpid, or parent and children would wait for each other.
    close(gate[1]);
    std::vector<RunResult> results;
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        // Waiting in the order of starting keeps result i with run i and its file, so the third
        // run is read from .run2.out whichever ends first.
        waitpid(children[i], &status, 0);
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::ifstream out(board.root + "/.run" + std::to_string(i) + ".out", std::ios::binary);
        std::ostringstream contents;
        contents << out.rdbuf();
        result.output = contents.str();
        results.push_back(result);
    }
    return results;
}

RunningProgramFile::RunningProgramFile(const std::string& hostPath) {
    // Linux refuses to open a program file for writing while it is being executed, and a copy
    // leaves the system's own file out of it.
    std::filesystem::copy_file("/bin/sleep", hostPath, std::filesystem::copy_options::overwrite_existing);
    // The program ends by itself after 30 seconds, which bounds how long the file stays busy;
    // Running still returns true after that.
    char seconds[] = "30";
    char* argv[] = {const_cast<char*>(hostPath.c_str()), seconds, nullptr};
    if (posix_spawn(&running_, hostPath.c_str(), nullptr, nullptr, argv, environ) != 0) {
        // The pid is not defined after a failed spawn, and 0 makes Running false and the
        // destructor do nothing.
        running_ = 0;
        return;
    }
    // Until the program has started.
    for (int i = 0, fd; i < 400 && (fd = open(hostPath.c_str(), O_RDWR)) >= 0; ++i) {
        // An open that succeeds means the copy is not executing yet. The wait gives up after 400
        // tries of 5 ms, about two seconds.
        close(fd);
        usleep(5000);
    }
}

RunningProgramFile::~RunningProgramFile() {
    if (running_ <= 0) return;
    kill(running_, SIGKILL);
    // Reaps the child, so that no zombie is left and the file is no longer in use on return.
    waitpid(running_, nullptr, 0);
}

std::vector<PostedMessage> StoredNetmail(const Board& board, const std::string& directory) {
    std::vector<PostedMessage> posted;
    // Stops at the first gap in the numbers: with 2.msg, 3.msg and 5.msg, two messages are
    // returned.
    for (int number = 2; board.Exists(directory + "/" + std::to_string(number) + ".msg"); ++number) {
        const std::string bytes = board.Read(directory + "/" + std::to_string(number) + ".msg");
        auto text = [&](size_t at, size_t size) {
            const std::string field = bytes.substr(at, size);
            return field.substr(0, field.find('\0'));
        };
        // The text runs from byte 190 to the next 0 byte, or to the end of the file without one. A
        // file shorter than 190 bytes makes substr throw.
        posted.push_back({text(0, 36), text(36, 36), text(72, 72), bytes.substr(190, bytes.find('\0', 190) - 190)});
    }
    return posted;
}
