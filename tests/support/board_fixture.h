// One board laid out in a temporary directory, and runs of the real binary on
// it. Every end-to-end test builds its board here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error, in order
};

struct BoardUser {
    std::string name;
    std::string handle;
    uint8_t language = 0;
    uint16_t security = 100;
};

class Board {
public:
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Host directories: `home` is ProgramDir, `system` the RA directory,
    // `work` the current directory of a run. Drive C: maps to `root`.
    std::string root, home, system, work;
    std::map<std::string, std::string> environment;  // PATH here replaces the test's
    std::string program = ZEMOT_BINARY;                 // argv[0] of a run
    bool consoleClosed = false;  // a run writes into a pipe that no one reads
    // A program (full path) and its arguments that a run goes through
    // (strace, for faults on purpose): `program` and the run's arguments
    // follow them.
    std::vector<std::string> wrapper;
    std::string binary = ZEMOT_BINARY;  // the executable a run starts
    unsigned timeoutSeconds = 0;        // a run still going then is killed (SIGALRM)

    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // ZEMOT.CFG in `home`, lines ended by CR LF.
    void WriteConfig(const std::vector<std::string>& lines) const;
    // CONFIG.RA in `system`: user index directory at 995, log name at 1410.
    void WriteConfigRa(const std::string& logName, const std::string& userIndexDir) const;
    // USERSIDX.BBS in `indexDir` (relative to root) and USERS.BBS at `usersFile`.
    void WriteUsers(const std::vector<BoardUser>& users, const std::string& indexDir,
                    const std::string& usersFile) const;
    // LASTCALL.BBS in `system`, oldest first: name and handle per record.
    void WriteLastCall(const std::vector<std::pair<std::string, std::string>>& calls) const;

    // Runs build/zemot with the arguments, the board's environment (nothing
    // else of the test's, but PATH) and `input` as standard input.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "") const;
};

// Record sizes of the board's files.
constexpr size_t kConfigRaSize = 6331;
constexpr size_t kUserIndexRecordSize = 8;
constexpr size_t kUsersRecordSize = 1016;
constexpr size_t kLastCallRecordSize = 118;

// A line of the normal log layout: "> hh:mm:ss  text" puts the time in columns 3 to 10.
std::string LogLine(const std::string& time, const std::string& text);
// The separator that begins a call, with the date in columns 13 to 25.
std::string LogSeparator(const std::string& date);
// Lines joined with CR LF, a final CR LF included.
std::string JoinCrLf(const std::vector<std::string>& lines);
