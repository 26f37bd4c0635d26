// The board and the checks of scripts/multi-host-check.sh: one board shared by
// the nodes of two hosts, the calls of each round, and what the runs left in
// the drop files and the message base, read back as another program would.
//
//   bench_multi_host_board layout <dir> <H|J> <rounds> <nodes per host>
//   bench_multi_host_board round <dir> <round> <nodes per host>
//   bench_multi_host_board check <dir> <H|J> <rounds> <nodes per host>
//   bench_multi_host_board lock-hold <file> <offset> [classic]
//   bench_multi_host_board lock-try <file> <offset> [classic|wait]
//
// Host A runs tasks 1 to N, host B tasks N+2 to 2N+1; tasks N+1 and 2N+2
// both take the call of one caller who dropped on both hosts at once. Every
// round brings new callers, so each caller of each round is owed one notice
// and one record in ZEMOT.DAT and ZEMOT.USR, the shared caller with a count
// of 2 and the others with 1.
//
// lock-hold takes a write lock on one byte at the offset, prints "held" and
// keeps it until its standard input ends; lock-try prints "granted",
// "refused <errno name>" or, with wait, "granted after <ms> ms, at <ms since
// 1970>".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drops/drop_data.h"
#include "drops/user_drop_file.h"
#include "msgbase/hudson_area.h"
#include "support/board_fixture.h"
#include "support/hudson_check.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"
#include "support/jam_check.h"

namespace fs = std::filesystem;

namespace {

// Pads below 10 only: 7 gives "07" and 12 gives "12", while 100 stays "100".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The name is the key that ties the modes together: Layout registers it as a user, Round writes it
// into a log and Check looks for it. All three therefore need the same number of nodes per host.
// With 4 nodes, tasks 5 and 10 both give "Round 03 Shared" in round 3, and task 7 gives "Round 03
// Node 07".
std::string CallerName(int round, int task, int nodesPerHost) {
    if (task == nodesPerHost + 1 || task == 2 * nodesPerHost + 2) return "Round " + TwoDigits(round) + " Shared";
    return "Round " + TwoDigits(round) + " Node " + TwoDigits(task);
}

// The two shared tasks are included, so 4 nodes per host make ten tasks, 1 to 10.
std::vector<int> Tasks(int nodesPerHost) {
    std::vector<int> tasks;
    for (int task = 1; task <= 2 * nodesPerHost + 2; ++task) tasks.push_back(task);
    return tasks;
}

// Every caller owed a notice, with the count of drops ZEMOT should record.
std::map<std::string, int> ExpectedCallers(int rounds, int nodesPerHost) {
    // The count of 2 is not set anywhere: two tasks yield the shared name, so its entry is
    // incremented twice. With 3 rounds and 4 nodes per host, 30 tasks become 27 names, 3 of them
    // with 2.
    std::map<std::string, int> expected;
    for (int round = 1; round <= rounds; ++round)
        for (int task : Tasks(nodesPerHost)) ++expected[CallerName(round, task, nodesPerHost)];
    return expected;
}

// A file that cannot be opened gives an empty string. Check then finds no records in it and
// reports the expected names as lost.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Truncation makes each round's log replace the one before, and binary mode keeps the CR LF line
// ends as they were built.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The times are the same in every log, so two logs differ only by the caller's name.
std::string CallLog(const std::string& name) {
    return JoinCrLf({LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"), LogLine("22:00:00", "Connect 28800, ARQ/V34"),
                     LogLine("22:00:00", name + " on-line at 28800 bps"), LogLine("22:01:00", "Lost carrier"),
                     LogLine("22:02:00", name + " off-line. Time used: 4 minutes")});
}

// Builds the board in the fixture's own directory first and copies it to dir at the end. At least
// one round is needed, because the last-call file takes the first of the expected callers.
int Layout(const std::string& dir, char kind, int rounds, int nodesPerHost) {
    Board board;
    std::vector<BoardUser> users;
    for (const auto& [name, count] : ExpectedCallers(rounds, nodesPerHost)) users.push_back({name, "", 0, 100});
    board.WriteConfigRa("C:\\RA\\RA*N.LOG", "C:\\MSGBASE");
    board.WriteUsers(users, "msgbase", "msgbase/USERS.BBS");
    board.WriteLastCall({{users.front().name, ""}});
    std::vector<std::string> config{"USERFILE=C:\\MSGBASE\\USERS.BBS", "DOSCREEN", "SCREENFILE=C:\\TEXT\\DROPS"};
    // The config lines and the empty base must agree on type and place: C:\HUDSON is the directory
    // HUDSON of the board, and C:\JAM\DROPS is the base name DROPS in its directory JAM.
    if (kind == 'H') {
        config.insert(config.end(), {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"});
        fs::create_directories(board.Path("HUDSON"));
        WriteEmptyHudsonBase(board.Path("HUDSON"));
    } else {
        config.insert(config.end(), {"USERBASETYPE=J", "USERMSGBASE=C:\\JAM\\DROPS"});
        fs::create_directories(board.Path("JAM"));
        WriteEmptyJamBase(board.Path("JAM/DROPS"), 1);
    }
    board.WriteConfig(config);
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    fs::create_directories(board.Path("TEXT"));
    fs::create_directories(dir);
    // Files of the same name are overwritten, but anything else already in dir stays there, so
    // results left by an earlier run are not cleared by this copy.
    fs::copy(board.root, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return 0;
}

// Each log is replaced whole and holds one call only, so the nodes must be done with one round
// before the next is written.
int Round(const std::string& dir, int round, int nodesPerHost) {
    for (int task : Tasks(nodesPerHost))
        WriteBytes(dir + "/ra/RA" + std::to_string(task) + ".LOG", CallLog(CallerName(round, task, nodesPerHost)));
    return 0;
}

// Names seen against names expected: what is missing, what is there twice,
// and counts that differ.
struct Tally {
    // These count names, not copies: a name seen three times adds 1 to doubled. A count that
    // differs and a name nobody expected both go to wrong. Each increment comes with one entry in
    // lines, which Check relies on when it subtracts the figures from the number of faults.
    int lost = 0, doubled = 0, wrong = 0;
    std::vector<std::string> lines;
};

// Groups what was seen by name, then gives each expected name at most one verdict. Duplicates are
// tested before counts: if the shared caller has two records of 1 instead of one record of 2, the
// result is one doubled and no wrong.
Tally Compare(const std::string& what, const std::vector<std::pair<std::string, int>>& seen,
              const std::map<std::string, int>& expected, bool countsMatter) {
    Tally tally;
    std::map<std::string, std::vector<int>> byName;
    for (const auto& [name, count] : seen) byName[name].push_back(count);
    for (const auto& [name, count] : expected) {
        auto found = byName.find(name);
        if (found == byName.end()) {
            ++tally.lost;
            tally.lines.push_back(what + ": lost " + name);
        } else if (found->second.size() > 1) {
            ++tally.doubled;
            tally.lines.push_back(what + ": " + name + " " + std::to_string(found->second.size()) + " times");
        } else if (countsMatter && found->second[0] != count) {
            ++tally.wrong;
            tally.lines.push_back(what + ": " + name + " counted " + std::to_string(found->second[0]) + ", not " +
                                  std::to_string(count));
        }
    }
    // The reverse direction: the loop above starts from the expected names and cannot notice a
    // name that is only in the file.
    for (const auto& [name, counts] : byName)
        if (!expected.count(name)) {
            ++tally.wrong;
            tally.lines.push_back(what + ": unexpected " + name);
        }
    return tally;
}

// Cuts the bytes into records of a fixed size, skipping the first ones where a header takes their
// place. A partial record at the end is not decoded but clears whole. With size 100, first 1 and
// 350 bytes, records at 100 and 200 are decoded and whole is false.
template <typename Record>
std::vector<Record> Records(const std::string& bytes, size_t size, size_t first, Record (*decode)(const unsigned char*),
                            bool& whole) {
    std::vector<Record> records;
    whole = bytes.size() % size == 0;
    for (size_t at = first * size; at + size <= bytes.size(); at += size)
        records.push_back(decode(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
    return records;
}

int Check(const std::string& dir, char kind, int rounds, int nodesPerHost) {
    const std::map<std::string, int> expected = ExpectedCallers(rounds, nodesPerHost);
    // A caller who dropped on both hosts is still owed a single notice, so the expected counts are
    // flattened to 1 here. A second notice then shows up as doubled.
    std::map<std::string, int> once;
    for (const auto& [name, count] : expected) once[name] = 1;
    std::vector<std::string> faults;

    bool whole = true;
    std::vector<std::pair<std::string, int>> seen;
    for (const DropRecord& r : Records<DropRecord>(ReadBytes(dir + "/zemot/ZEMOT.DAT"), kDropRecordSize, 0,
                                                   DecodeDropRecord, whole)) {
        seen.push_back({r.name, r.count});
        // A fault even when name and count are right. It belongs to no Tally, so it ends up in the
        // inconsistent figure.
        if (r.noticePending) faults.push_back("ZEMOT.DAT: " + r.name + " still owed a notice");
    }
    // An empty file passes this test, as 0 is a multiple of any size; its missing names are
    // reported by Compare.
    if (!whole) faults.push_back("ZEMOT.DAT: not a whole number of records");
    Tally dat = Compare("ZEMOT.DAT", seen, expected, true);

    seen.clear();
    const std::string usr = ReadBytes(dir + "/zemot/ZEMOT.USR");
    for (const UserDropRecord& r : Records<UserDropRecord>(usr, kUserDropRecordSize, kFirstUserDropIndex,
                                                           DecodeUserDropRecord, whole))
        if (!r.deleted) seen.push_back({r.name, r.drops});
    if (!whole) faults.push_back("ZEMOT.USR: not a whole number of records");
    // The first byte, 0x1E, is 30, the length of the text that follows, which makes 31 bytes to
    // compare. A shorter or empty file simply compares unequal.
    if (usr.compare(0, 31, "\x1EZEMOT User File - Version 1.05") != 0) faults.push_back("ZEMOT.USR: no header");
    Tally users = Compare("ZEMOT.USR", seen, expected, true);

    // From here on seen holds the notices, and it must keep them to the end: the summary prints
    // its size as the number stored.
    seen.clear();
    if (kind == 'H') {
        const HudsonCheck base = CheckHudsonBase(dir + "/HUDSON");
        if (!base.Usable()) faults.push_back("Hudson base: " + base.Report());
        for (const HudsonMessage& m : ReadHudsonMessages(dir + "/HUDSON")) seen.push_back({m.to, 1});
    } else {
        for (const std::string& fault : CheckJamBase(dir + "/JAM/DROPS")) faults.push_back("JAM base: " + fault);
        const JamBase base = ReadJamBase(dir + "/JAM/DROPS");
        if (!base.error.empty()) faults.push_back("JAM base: " + base.error);
        for (const JamMessage& m : base.messages)
            if (const std::string* to = m.Find(3)) seen.push_back({*to, 1});
    }
    Tally notices = Compare("notices", seen, once, false);

    // The screen file is only reported: callers missing from it lower the listed figure but add no
    // fault and leave the exit code alone.
    const std::string screen = ReadBytes(dir + "/TEXT/DROPS.ASC");
    int onScreen = 0;
    for (const auto& [name, count] : expected)
        if (screen.find(name) != std::string::npos) ++onScreen;

    for (const Tally* t : {&dat, &users, &notices})
        for (const std::string& line : t->lines) faults.push_back(line);
    // The last figure counts the faults that are no name's: whole files,
    // headers, the base's own consistency.
    const int inconsistent = static_cast<int>(faults.size()) - (dat.lost + dat.doubled + users.lost + users.doubled +
                                                      notices.lost + notices.doubled);
    // Wrong counts and unexpected names were not subtracted above. One lost notice, one wrong
    // count and a missing header make 3 faults, of which 2 are inconsistent.
    const size_t shown = std::min<size_t>(faults.size(), 20);
    for (size_t i = 0; i < shown; ++i) std::cout << "   " << faults[i] << "\n";
    if (faults.size() > shown) std::cout << "   ... " << faults.size() - shown << " more\n";
    std::cout << "callers " << expected.size() << "; ZEMOT.DAT " << dat.lost << " lost, " << dat.doubled
              << " doubled; ZEMOT.USR " << users.lost << " lost, " << users.doubled << " doubled; notices "
              << (seen.size()) << " stored, " << notices.lost << " lost, " << notices.doubled << " doubled; screen "
              << onScreen << " listed; " << inconsistent << " inconsistent\n";
    return faults.empty() ? 0 : 1;
}

// A classic lock belongs to the process, and closing any descriptor of the file drops it; an OFD
// lock belongs to the open file description. Without wait, a conflict returns false at once with
// the reason in errno.
bool SetLock(int fd, long long offset, bool classic, bool wait, short type) {
    struct flock lock;
    // The OFD commands require l_pid to be 0 and otherwise fail with EINVAL.
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    int command = classic ? (wait ? F_SETLKW : F_SETLK) : (wait ? F_OFD_SETLKW : F_OFD_SETLK);
    return fcntl(fd, command, &lock) == 0;
}

int LockHold(const std::string& path, long long offset, bool classic) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || !SetLock(fd, offset, classic, false, F_WRLCK)) {
        std::printf("failed %s\n", strerrorname_np(errno));
        return 1;
    }
    std::printf("held\n");
    // Output to a pipe is buffered, so without the flush a script waiting for "held" would not see
    // it while the lock is held.
    std::fflush(stdout);
    char ignored[64];
    while (read(0, ignored, sizeof ignored) > 0) {
    }
    // The descriptor stays open until the process ends, which releases the lock.
    return 0;
}

int LockTry(const std::string& path, long long offset, bool classic, bool wait) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        std::printf("failed %s\n", strerrorname_np(errno));
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    if (!SetLock(fd, offset, classic, wait, F_WRLCK)) {
        std::printf("refused %s\n", strerrorname_np(errno));
        // A refusal is a valid answer and exits with 0; only a file that cannot be opened gives 1.
        return 0;
    }
    // The wait is measured on the steady clock, which does not jump; the moment of the grant comes
    // from the system clock, so that it can be set against times taken by other processes.
    if (wait)
        std::printf("granted after %lld ms, at %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()));
    else
        std::printf("granted\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A missing or non-numeric argument counts as 0.
    auto number = [&](size_t i) { return i < args.size() ? std::atoll(args[i].c_str()) : 0; };
    const std::string mode = args.empty() ? "" : args[0];
    if ((mode == "layout" || mode == "check") && args.size() == 5) {
        const char kind = args[2] == "J" ? 'J' : 'H';
        return mode == "layout" ? Layout(args[1], kind, static_cast<int>(number(3)), static_cast<int>(number(4)))
                                : Check(args[1], kind, static_cast<int>(number(3)), static_cast<int>(number(4)));
    }
    if (mode == "round" && args.size() == 4) return Round(args[1], static_cast<int>(number(2)), static_cast<int>(number(3)));
    // Base 0 lets the offset be written in hex as well: 0x10 is 16.
    if (mode == "lock-hold" && args.size() >= 3)
        return LockHold(args[1], std::strtoll(args[2].c_str(), nullptr, 0), args.size() > 3 && args[3] == "classic");
    // The fourth word is either classic or wait, so a waiting try uses an OFD lock.
    if (mode == "lock-try" && args.size() >= 3)
        return LockTry(args[1], std::strtoll(args[2].c_str(), nullptr, 0), args.size() > 3 && args[3] == "classic",
                       args.size() > 3 && args[3] == "wait");
    std::fprintf(stderr, "usage: see the head of bench/multi_host_board.cpp\n");
    return 2;
}
