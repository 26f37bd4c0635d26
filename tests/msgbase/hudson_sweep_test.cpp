// Kills and failures at the system calls of a run that posts a notice into a
// Hudson base, made with strace's inject option on the real program. After
// each point the base must be usable, the run must not claim a message it did
// not store, and the next save must succeed with every earlier message intact.
//
// The suite walks the calls on the base's own files of a small board;
// ZEMOT_HUDSON_SWEEP=full (scripts/hudson-sweep.sh) walks every file call of
// the run over a base of 500 messages, with every error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/board_logs.h"
#include "support/hudson_check.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"
#include "support/syscall_faults.h"

using hudson::DecodeHeader;

namespace fs = std::filesystem;

namespace {

// System calls on files, and those of them that change a file.
const char* const kFileCalls =
    "openat,open,creat,read,pread64,readv,write,pwrite64,writev,lseek,ftruncate,truncate,fsync,fdatasync,fcntl,"
    "flock,close,newfstatat,fstat,statx,stat,lstat,access,faccessat,faccessat2,rename,renameat,renameat2,link,"
    "linkat,unlink,unlinkat,mkdir,mkdirat,getdents64,readlink,readlinkat";
const std::set<std::string> kChangingCalls = {"write", "pwrite64", "writev", "ftruncate", "truncate", "fsync",
                                              "fdatasync", "rename", "renameat", "renameat2", "link", "linkat",
                                              "unlink", "unlinkat", "mkdir", "mkdirat", "creat", "fcntl"};

bool Changes(const TracedCall& call) {
    if (call.name == "openat" || call.name == "open") return call.line.find("O_CREAT") != std::string::npos;
    if (call.name == "fcntl") return call.line.find("SETLK") != std::string::npos;
    return kChangingCalls.count(call.name) > 0;
}

// Every file under a directory, to put a board back as it was.
using Files = std::map<std::string, std::string>;

Files TakeFiles(const std::string& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), root)] = bytes.str();
    }
    return files;
}

void PutFiles(const std::string& root, const Files& files) {
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename();
        if (name != "zemot" && name != "ra" && name != "msgbase" && name != "work") fs::remove_all(entry.path());
    }
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && !files.count(fs::relative(entry.path(), root))) fs::remove(entry.path());
    for (const auto& [name, bytes] : files) {
        fs::create_directories((fs::path(root) / name).parent_path());
        std::ofstream out(fs::path(root) / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

uint16_t SaveOne(const std::string& id, const std::string& to) {
    MessageAreaRef area;
    if (!OpenMessageArea(area, id)) return 0xFFFF;
    NoticeSteps steps;
    steps.to = to;
    StartNotice(*area, steps);
    DraftOf(*area).WriteLine("A message saved beside the run.");
    FinishNotice(*area, steps);
    const platform::Status status = DraftOf(*area).SaveMessage();
    CloseMessageArea(area);
    return status.ok() ? 0 : status.error ? status.error : 9998;
}

// A board whose caller John Doe dropped carrier; his notice goes to board 3
// of the Hudson base C:\HUDSON, which holds `messages` messages (none: the
// run makes the base).
struct SweepBoard {
    Board board;
    std::string base = board.root + "/HUDSON";
    std::string id = "H003" + base;
    std::vector<CheckedHudsonMessage> earlier;
    Files pristine;

    explicit SweepBoard(int messages) {
        MoveToMemory();
        LayOutNormalBoard(board, {{"Mary Smith", "", 0}, {"John Doe", "", 2}}, {{"John Doe", ""}},
                          {"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board", "USERBASETYPE=H", "USERBOARD=003",
                           "USERMSGBASE=C:\\HUDSON"});
        WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
        board.Write("zemot/ZMTMSG.2", JoinCrLf({"%SYour connection dropped", "Hello @F,", "you dropped carrier."}));
        for (int i = 0; i < messages; ++i) SaveOne(id, "Earlier " + std::to_string(i));
        earlier = CheckHudsonBase(base).messages;
        pristine = TakeFiles(board.root);
    }

    // Hundreds of runs that each flush the base: the board moves to a file
    // system in memory where there is one, since kills and failures at a
    // call do not depend on the disk below.
    void MoveToMemory() {
        char pattern[] = "/dev/shm/zemot-sweep-XXXXXX";
        if (!fs::is_directory("/dev/shm") || !mkdtemp(pattern)) return;
        fs::remove_all(board.root);
        const std::string root = pattern;
        for (std::string* path : {&board.home, &board.system, &board.work})
            *path = root + path->substr(board.root.size());
        board.root = root;
        for (const auto& dir : {board.home, board.system, board.work}) fs::create_directories(dir);
        board.environment["ZEMOT_HOME"] = board.home;
        board.environment["RA"] = board.system;
        board.environment["ZEMOT_DRIVE_C"] = board.root;
        base = board.root + "/HUDSON";
        id = "H003" + base;
    }
};

struct Tally {
    int points = 0;
    int unusable = 0;       // the base left inconsistent
    int wrongSuccess = 0;   // "Saved" for a message the base does not hold
    int storedFailed = 0;   // stored, yet no success line (killed after it, or a failure after it)
    int nextSaveFailed = 0; // the next save failed or lost an earlier message
    std::vector<std::string> faults;

    void Add(const Tally& other) {
        points += other.points;
        unusable += other.unusable;
        wrongSuccess += other.wrongSuccess;
        storedFailed += other.storedFailed;
        nextSaveFailed += other.nextSaveFailed;
        faults.insert(faults.end(), other.faults.begin(), other.faults.end());
    }
    std::string Row(const std::string& what) const {
        return what + ": " + std::to_string(points) + " points, " + std::to_string(unusable) + " inconsistent, " +
               std::to_string(wrongSuccess) + " success reported wrongly, " + std::to_string(storedFailed) +
               " stored without a success line, " + std::to_string(nextSaveFailed) + " next saves failed";
    }
};

// One run with `fault` (an error such as "EIO", or "KILL" or "TERM") at the
// call, then the checks.
void TryPoint(SweepBoard& sweep, const TracedCall& call, const std::string& fault, Tally& tally) {
    PutFiles(sweep.board.root, sweep.pristine);
    sweep.board.wrapper = FaultAt(call, fault);
    const RunResult run = sweep.board.Run({});
    sweep.board.wrapper.clear();
    ++tally.points;
    const std::string where = FaultPlace(call, fault) + call.line.substr(0, 160);

    const HudsonCheck check = CheckHudsonBase(sweep.base);
    static const std::regex kSaved("Message #([0-9]+) Saved");
    std::smatch saved;
    const bool claimed = std::regex_search(run.output, saved, kSaved);
    const bool stored = check.state == HudsonCheck::kConsistent && check.messages.size() == sweep.earlier.size() + 1 &&
                        KeepsMessages(sweep.earlier, check.messages);
    if (!check.Usable()) {
        ++tally.unusable;
        tally.faults.push_back(where + "\n  " + check.Report());
    }
    if (claimed && (!stored || check.info.highest != std::stoul(saved[1]))) {
        ++tally.wrongSuccess;
        tally.faults.push_back(where + "\n  claims message " + std::string(saved[1]) + ": " + check.Report());
    }
    if (!claimed && stored) ++tally.storedFailed;
    if (std::getenv("ZEMOT_SWEEP_VERBOSE"))
        std::cout << where.substr(0, 110) << " -> exit " << run.exitCode << ", " << check.Report().substr(0, 40)
                  << (claimed ? ", claimed" : "") << (stored ? ", stored" : "") << std::endl;

    const uint16_t status = SaveOne(sweep.id, "Next");
    const HudsonCheck next = CheckHudsonBase(sweep.base);
    // A save cut off is counted when all its appends are there, else taken back.
    const size_t count = next.messages.size(), before = sweep.earlier.size();
    const bool countOk = stored ? count == before + 2
                         : check.state == HudsonCheck::kUnfinished ? count == before + 1 || count == before + 2
                                                                   : count == before + 1;
    const bool lastIsNext =
        count > 0 && DecodeHeader(reinterpret_cast<const unsigned char*>(next.messages.back().header.data())).to == "Next";
    if (status != 0 || next.state != HudsonCheck::kConsistent || !KeepsMessages(sweep.earlier, next.messages) ||
        !countOk || !lastIsNext) {
        ++tally.nextSaveFailed;
        tally.faults.push_back(where + "\n  next save " + std::to_string(status) + ", " +
                               std::to_string(next.messages.size()) + " messages: " + next.Report());
    }
}

// Walks the calls of one run of the board: `all` takes every file call of the
// run, else only those on the base's files.
Tally Sweep(SweepBoard& sweep, bool all, bool everyError, const std::string& what) {
    RunResult dry;
    const std::vector<TracedCall> calls = TraceRun(sweep.board, {}, kFileCalls, &dry);
    EXPECT_NE(dry.output.find("Saved"), std::string::npos) << dry.output;
    const std::string baseName = fs::canonical(sweep.board.root).string() + "/HUDSON";

    const char* const kErrors[] = {"ENOSPC", "EIO", "EACCES"};
    Tally kills, terms, errors;
    size_t rotation = 0;
    for (const TracedCall& call : calls) {
        if (!all && call.line.find(baseName) == std::string::npos) continue;
        if (Changes(call)) {
            TryPoint(sweep, call, "KILL", kills);
            // Held off while a message is saved; making the base is not held.
            if (all || !sweep.earlier.empty()) TryPoint(sweep, call, "TERM", terms);
        }
        if (everyError) {
            for (const char* error : kErrors) TryPoint(sweep, call, error, errors);
        } else {
            TryPoint(sweep, call, kErrors[rotation++ % 3], errors);
        }
    }
    std::cout << kills.Row(what + ", SIGKILL") << "\n"
              << terms.Row(what + ", SIGTERM") << "\n"
              << errors.Row(what + ", errors") << std::endl;
    Tally total;
    for (const Tally* t : {&kills, &terms, &errors}) total.Add(*t);
    return total;
}

}  // namespace

TEST(HudsonSweep, KillsAndFailuresAtEveryCallLeaveAUsableBase) {
    if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
    const bool full = std::getenv("ZEMOT_HUDSON_SWEEP") && std::string(std::getenv("ZEMOT_HUDSON_SWEEP")) == "full";
    for (int messages : {full ? 500 : 20, 0}) {
        SweepBoard sweep(messages);
        const std::string what = messages ? "save into " + std::to_string(messages) + " messages" : "base made";
        const Tally tally = Sweep(sweep, full, full, what);
        EXPECT_GT(tally.points, 0);
        EXPECT_EQ(tally.unusable, 0) << what;
        EXPECT_EQ(tally.wrongSuccess, 0) << what;
        EXPECT_EQ(tally.nextSaveFailed, 0) << what;
        for (size_t i = 0; i < tally.faults.size() && i < 12; ++i) ADD_FAILURE() << tally.faults[i];
    }
}

TEST(HudsonSweep, DataIsFlushedBeforeTheLockIsLetGoAndNoFileIsEmptied) {
    // The saves of the header and attribute cases (echo and netmail export
    // entries among them, in files made when missing), traced.
    if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
    Board scratch;
    const std::string tracePath = scratch.root + "/trace";
    // The leak checker of a sanitized build cannot work under a tracer.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(kStrace) + " -f -qq -y -o " + tracePath +
                                " -e trace=openat,write,pwrite64,ftruncate,fsync,fdatasync,fcntl,close " +
                                "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter=HudsonArea.HeaderAndAttributes"
                                " >" + scratch.root + "/output 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << scratch.Read("output");
    static const std::regex kFile(R"(\(\d+<([^>]+\.BBS)>)");
    std::set<std::string> unflushed;
    bool locked = false;
    int locks = 0, created = 0;
    for (const TracedCall& call : ReadTrace(tracePath)) {
        if ((call.name == "openat") && call.line.find(".BBS\"") != std::string::npos) {
            EXPECT_EQ(call.line.find("O_TRUNC"), std::string::npos) << call.line;
            if (call.line.find("O_CREAT") != std::string::npos) ++created;
        }
        std::smatch file;
        if (!std::regex_search(call.line, file, kFile)) continue;
        const std::string path = file[1];
        if (call.name == "fcntl" && call.line.find("l_start=406") != std::string::npos) {
            if (call.line.find("F_UNLCK") != std::string::npos) {
                EXPECT_TRUE(unflushed.empty()) << "let go before " << *unflushed.begin() << " was flushed";
                unflushed.clear();
                locked = false;
            } else if (call.line.find("F_WRLCK") != std::string::npos) {
                locked = true;
                ++locks;
            }
        } else if (locked && (call.name == "write" || call.name == "pwrite64" || call.name == "ftruncate")) {
            unflushed.insert(path);
        } else if (call.name == "fsync" || call.name == "fdatasync") {
            unflushed.erase(path);
        }
    }
    EXPECT_GT(locks, 8);
    EXPECT_EQ(created, 0);  // the base's files and the export files appear by rename only
}

TEST(HudsonNotice, ABaseWithoutNumbersLeftIsReportedAsAFailedSave) {
    SweepBoard sweep(1);
    std::string info = sweep.board.Read("HUDSON/MSGINFO.BBS");
    ASSERT_EQ(info.size(), hudson::kInfoSize);
    info[hudson::kInfoHighest] = info[hudson::kInfoHighest + 1] = '\xFF';
    sweep.board.Write("HUDSON/MSGINFO.BBS", info);
    const RunResult run = sweep.board.Run({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("!  Error saving message"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Saved"), std::string::npos) << run.output;
    EXPECT_EQ(sweep.board.Read("HUDSON/MSGINFO.BBS"), info);
    EXPECT_EQ(CheckHudsonBase(sweep.base).messages.size(), 1u);
}

// The line after "!  Error saving message" tells why the save failed: the
// base's own refusal, or the DOS error and the file, each with its host path.
TEST(HudsonNotice, AFailedSaveTellsItsCause) {
    struct Case {
        const char* what;
        std::function<void(SweepBoard&)> alter;
        std::string faults;  // a fault plan for the save's run, empty for none
        std::string cause;   // the cause line, after the base's directory
    };
    const Case cases[] = {
        {"numbers used up",
         [](SweepBoard& sweep) {
             std::string info = sweep.board.Read("HUDSON/MSGINFO.BBS");
             info[hudson::kInfoHighest] = info[hudson::kInfoHighest + 1] = '\xFF';
             sweep.board.Write("HUDSON/MSGINFO.BBS", info);
         },
         "", "?  the base has no message number left (pack or renumber it): /MSGINFO.BBS"},
        {"full base",
         [](SweepBoard& sweep) {
             fs::resize_file(sweep.base + "/MSGTXT.BBS", (hudson::kMaxBaseBlocks + 1) * hudson::kTextBlockSize);
         },
         "", "?  the base is full (pack it): /MSGTXT.BBS"},
        // The first write that fails this way and leaves the run going is
        // the save's first append, the header.
        {"write failure", [](SweepBoard&) {}, "write", "?  DOS error 101 (disk write error): /MSGHDR.BBS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepBoard sweep(1);
        c.alter(sweep);
        const std::string before = sweep.board.Read("HUDSON/MSGHDR.BBS");
        RunResult run;
        if (c.faults.empty()) {
            run = sweep.board.Run({});
        } else {
            // Each write in turn fails until one makes the save fail; the
            // board is laid out afresh before each run.
            sweep.board.binary = ZEMOT_FAULTS_BINARY;
            for (int at = 1; at <= 60; ++at) {
                PutFiles(sweep.board.root, sweep.pristine);
                sweep.board.environment["ZEMOT_FAULTS"] = c.faults + "@" + std::to_string(at) + "=101";
                run = sweep.board.Run({});
                if (run.output.find("!  Error saving message") != std::string::npos) break;
            }
        }
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectShownInOrder(run.output, {"!  Error saving message", c.cause.substr(0, c.cause.find(": ") + 2) +
                                                                   sweep.base + c.cause.substr(c.cause.find(": ") + 2)});
        EXPECT_EQ(run.output.find("Saved"), std::string::npos) << run.output;
        EXPECT_EQ(sweep.board.Read("HUDSON/MSGHDR.BBS"), before);  // taken back, or never written
    }
}
