/*
 * Builds a directory tree under /tmp that stands for a board's drive, fills it with text and
 * fixed-size binary records, and starts a program on it as a child process. The constructor makes
 * the directories and the environment entries that point at them. The record writers assemble
 * whole files in memory and hand them to Write, which takes paths relative to root. Run passes the
 * environment, work directory and redirected files to the child, then returns its exit code and
 * output, so files a run should see must be written before it.
 */
#include "support/board_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/bytes.h"
#include "host/user_index.h"

namespace fs = std::filesystem;

namespace {

// Overwrites exactly capacity + 1 bytes, so the record keeps its size. In WriteLastCall a name of
// capacity 35 at offset 1 covers bytes 1 to 36, and the handle starts at 37.
void PutText(std::string& record, size_t offset, size_t capacity, const std::string& text) {
    std::vector<unsigned char> field(capacity + 1);
    PutLengthText(field.data(), capacity, text);
    record.replace(offset, field.size(), reinterpret_cast<const char*>(field.data()), field.size());
}

}  // namespace

Board::Board() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/zemot-board-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    root = made;
    home = root + "/zemot";
    system = root + "/ra";
    work = root + "/work";
    for (const auto& dir : {home, system, work}) fs::create_directories(dir);
    environment["ZEMOT_HOME"] = home;
    environment["RA"] = system;
    environment["ZEMOT_DRIVE_C"] = root;
}

Board::~Board() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!std::getenv("ZEMOT_KEEP_BOARD")) fs::remove_all(root, ignored);
}

void Board::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = Path(relative);
    // Lets a test name a directory that the constructor did not make, such as msgbase.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Board::Read(const std::string& relative) const {
    // A missing file reads as an empty string, like an empty one; Exists tells them apart.
    std::ifstream in(Path(relative), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool Board::Exists(const std::string& relative) const { return fs::exists(Path(relative)); }

void Board::WriteConfig(const std::vector<std::string>& lines) const {
    Write("zemot/ZEMOT.CFG", JoinCrLf(lines));
}

void Board::WriteConfigRa(const std::string& logName, const std::string& userIndexDir) const {
    std::string record(kConfigRaSize, '\0');
    PutText(record, 995, 60, userIndexDir);
    PutText(record, 1410, 60, logName);
    Write("ra/CONFIG.RA", record);
}

void Board::WriteUsers(const std::vector<BoardUser>& users, const std::string& indexDir,
                       const std::string& usersFile) const {
    std::string index, records;
    for (const BoardUser& user : users) {
        // One index entry per user, in the order of the user records, so entry n belongs to record
        // n.
        unsigned char entry[kUserIndexRecordSize];
        PutU32(entry, NameCrc(user.name));
        // The board keys a user without a handle by the CRC of the empty text.
        PutU32(entry + 4, NameCrc(user.handle));
        index.append(reinterpret_cast<const char*>(entry), sizeof entry);
        std::string record(kUsersRecordSize, '\0');
        PutText(record, 0, 35, user.name);
        // Low byte first: a security of 300 (0x012C) is stored as 0x2C at 450 and 0x01 at 451.
        record[450] = static_cast<char>(user.security & 0xFF);
        record[451] = static_cast<char>(user.security >> 8);
        record[915] = static_cast<char>(user.language);
        records += record;
    }
    Write(indexDir + "/USERSIDX.BBS", index);
    Write(usersFile, records);
}

void Board::WriteLastCall(const std::vector<std::pair<std::string, std::string>>& calls) const {
    std::string records;
    for (const auto& [name, handle] : calls) {
        std::string record(kLastCallRecordSize, '\0');
        PutText(record, 1, 35, name);
        PutText(record, 37, 35, handle);
        records += record;
    }
    Write("ra/LASTCALL.BBS", records);
}

RunResult Board::Run(const std::vector<std::string>& arguments, const std::string& input) const {
    // Snapshot skips names that begin with a dot, so these two files do not show up there as
    // changes.
    std::string inputPath = root + "/.stdin";
    std::string outputPath = root + "/.stdout";
    {
        // The inner scope closes the stream, which flushes the input before the child opens the
        // file.
        std::ofstream in(inputPath, std::ios::binary | std::ios::trunc);
        in << input;
    }
    // All that the child needs is made before the fork: tests hold files
    // from other threads meanwhile, and a child of a threaded process may
    // only make async-signal-safe calls (an allocation can wait forever on a
    // lock that another thread held at the fork).
    std::vector<std::string> envText;
    const char* path = std::getenv("PATH");
    if (!environment.count("PATH")) envText.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    for (const auto& [key, value] : environment) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into envText, so no entry may be added to it after this point; argText
    // below has the same rule.
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    argText.insert(argText.begin(), wrapper.begin(), wrapper.end());
    std::vector<char*> argv;
    for (auto& entry : argText) argv.push_back(entry.data());
    argv.push_back(nullptr);
    // argv[0] comes from `program` while the file executed is `binary`. With a wrapper, its first
    // entry is executed instead, and `program` is just an argument to it.
    const char* const image = wrapper.empty() ? binary.c_str() : wrapper[0].c_str();
    pid_t child = fork();
    if (child == 0) {
        int in = open(inputPath.c_str(), O_RDONLY);
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int unread[2];
        if (consoleClosed && pipe(unread) == 0) {
            // With the read end closed in the child, its writes meet a broken pipe; the output
            // file stays empty.
            close(unread[0]);
            out = unread[1];
        }
        dup2(in, 0);
        // Both descriptors share one file offset, so output and errors land in the order written.
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(work.c_str()) != 0) _exit(126);
        // A pending alarm survives execve, so the limit holds for the started program.
        if (timeoutSeconds > 0) alarm(timeoutSeconds);
        execve(image, argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    // A death by signal is reported as the shell does: SIGALRM, 14 on Linux, gives 142.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream out(outputPath, std::ios::binary);
    std::ostringstream contents;
    contents << out.rdbuf();
    result.output = contents.str();
    return result;
}

std::string LogLine(const std::string& time, const std::string& text) { return "> " + time + "  " + text; }

std::string LogSeparator(const std::string& date) {
    return "----------  " + date + " ----------";
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) joined += line + "\r\n";
    return joined;
}
