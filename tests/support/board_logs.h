// Boards laid out for the normal run: the board's log in both layouts, the
// user files, the program's drop files read back, and several nodes run at
// the same moment.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "support/board_fixture.h"

// A line of the expanded layout: the date in columns 3 to 8, the time in
// columns 10 to 17, the text from column 20.
std::string ExpandedLogLine(const std::string& date, const std::string& time, const std::string& text);

// One call in the normal layout, in file order: the separator, a connect
// line, the log-on of `name` (from column 13), then `events` at one-minute
// steps, then the log-off.
std::vector<std::string> NormalCall(const std::string& name, const std::vector<std::string>& events);
// The same in the expanded layout, which begins with an empty line.
std::vector<std::string> ExpandedCall(const std::string& name, const std::vector<std::string>& events);

// The board of the normal run: CONFIG.RA naming C:\RA\RA*N.LOG and the user
// index in C:\MSGBASE, USERSIDX.BBS and USERS.BBS there, LASTCALL.BBS, and
// ZEMOT.CFG with USERFILE and the extra lines. Node 1 unless TASK is changed.
void LayOutNormalBoard(Board& board, const std::vector<BoardUser>& users,
                       const std::vector<std::pair<std::string, std::string>>& lastCalls,
                       const std::vector<std::string>& extraConfig = {});
// The log of node `task`, C:\RA\RA<task>.LOG.
void WriteNodeLog(const Board& board, int task, const std::vector<std::string>& lines);
std::string NodeLogName(int task);
// A new call at the end of the node's log, as the board appends it.
void AppendNodeLog(const Board& board, int task, const std::vector<std::string>& lines);

// The records of ZEMOT.DAT, and the user records of ZEMOT.USR (from 1 on).
std::vector<DropRecord> ReadDropData(const Board& board);
std::vector<UserDropRecord> ReadUserDrops(const Board& board);
// A record of ZEMOT.USR as bytes (UsrRecord), and the header record that
// begins the file (UsrHeader), to lay out a ZEMOT.USR of the test's own.
std::string UsrRecord(const std::string& name, uint16_t drops, bool deleted = false);
std::string UsrHeader();
// The bytes of a ZEMOT.DAT that holds the records.
std::string DropDataBytes(const std::vector<DropRecord>& records);

// Console text as the program shows it (the CP437 marks in UTF-8).
std::string Shown(const std::string& cp437);
// Expects each line (CP437) in the output as shown, each after the one before.
void ExpectShownInOrder(const std::string& output, const std::vector<std::string>& lines);

// A run of `binary` with `arguments` in the board's work folder with the
// board's environment (TASK set to `task` when it is above 0), input from
// /dev/null, output and errors into `outputPath`; made whole before a fork,
// so that a child of a threaded process only makes async-signal-safe calls.
struct BoardExec {
    std::string work, outputPath, binary;
    std::vector<std::string> envText, argText;
    std::vector<char*> envp, argv;  // into envText and argText
};
BoardExec PrepareBoardExec(const Board& board, const std::string& binary, const std::vector<std::string>& arguments,
                           const std::string& outputPath, int task = 0);
// For a child just forked: starts the prepared run.
[[noreturn]] void ExecPrepared(const BoardExec& run);
// For a child just forked: prepares the run and starts it.
[[noreturn]] void ExecOnBoard(const Board& board, const std::string& binary,
                              const std::vector<std::string>& arguments, const std::string& outputPath,
                              int task = 0);

// Runs the board's binary once per task, all started at the same moment, each with
// TASK set to its number; the results come in the order of `tasks`.
std::vector<RunResult> RunNodesAtOnce(const Board& board, const std::vector<int>& tasks);
// The same with the arguments of each run: a task number and its arguments.
struct NodeRun {
    int task = 1;
    std::vector<std::string> arguments;
};
std::vector<RunResult> RunAtOnce(const Board& board, const std::vector<NodeRun>& runs);

// A message as a test reads it back from a base of any kind.
struct PostedMessage {
    std::string from, to, subject, text;
};
// The stored netmail of `directory` (under the board's root) in the order of
// its numbers, from 2.msg on (1.msg is the tossers' high-water mark).
std::vector<PostedMessage> StoredNetmail(const Board& board, const std::string& directory);

// A file that no open for writing can have, not even root's: a copy of a
// program that runs from it until this is destroyed.
class RunningProgramFile {
public:
    explicit RunningProgramFile(const std::string& hostPath);
    ~RunningProgramFile();
    RunningProgramFile(const RunningProgramFile&) = delete;
    RunningProgramFile& operator=(const RunningProgramFile&) = delete;
    bool Running() const { return running_ > 0; }

private:
    pid_t running_ = 0;
};
