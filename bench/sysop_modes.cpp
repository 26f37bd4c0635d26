// The sysop's side as whole runs of the program on a large board, small
// against large: the screen update of a normal run beside a screen file of
// many entries, and /SCAN over a ZEMOT.USR of many callers beside a
// USERS.BBS of many users (a few callers over the limit each time). Run by
// hand:
//   bench_sysop_modes [callers and users of the large board, default 100000] [runs, default 20]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_fixture.h"

namespace {

std::string UsrFile(uint32_t callers) {
    std::string bytes(39, '\0');
    bytes[0] = 30;
    bytes.replace(1, 30, "ZEMOT User File - Version 1.05");
    for (uint32_t i = 0; i < callers; ++i) {
        const std::string name = "User " + std::to_string(i);
        std::string record(39, '\0');
        record[0] = static_cast<char>(name.size());
        record.replace(1, name.size(), name);
        record[36] = i % (callers / 4 + 1) == 0 ? 9 : 1;  // four callers over the limit
        bytes += record;
    }
    return bytes;
}

// A board of `users` users, each in ZEMOT.USR, and a screen file of `users`
// entries; the caller of the node's log dropped carrier.
void LayOut(Board& board, uint32_t users) {
    std::vector<BoardUser> list;
    for (uint32_t i = 0; i < users; ++i) list.push_back({"User " + std::to_string(i), ""});
    list.push_back({"John Doe", ""});
    board.environment["TASK"] = "1";
    board.WriteConfigRa("C:\\RA\\RA1.LOG", "C:\\MSGBASE");
    board.WriteUsers(list, "msgbase", "msgbase/USERS.BBS");
    board.WriteLastCall({{"John Doe", ""}});
    board.WriteConfig({"USERFILE=C:\\MSGBASE\\USERS.BBS", "USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\MSGBASE",
                       "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\MSGBASE", "MAXDROPS=3", "DOSCREEN",
                       "SCREENFILE=C:\\DROPS", "CLIPLOGO"});
    board.Write("zemot/ZMTMSG.0", "Hello @F\r\n");
    board.Write("zemot/SECDOWN.0", "Lowered\r\n");
    board.Write("zemot/DROP.RPT", "@U lowered\r\n");
    board.Write("zemot/ZEMOT.USR", UsrFile(users));
    std::string entries;
    const std::string entry = "    User                            Node 1           Sun,20-Dec-26 at 22:01:00\r\n";
    for (uint32_t i = 0; i < users; ++i) entries += entry;
    board.Write("DROPS.ANS", entries);
    board.Write("DROPS.ASC", entries);
    board.Write("ra/RA1.LOG", JoinCrLf({LogSeparator("Sun 20 Dec 26, RemoteAccess 2.62"),
                                        LogLine("22:00:00", "Connect 28800, ARQ/V34"),
                                        LogLine("22:00:00", "John Doe on-line at 28800 bps"),
                                        LogLine("22:01:00", "Lost carrier"),
                                        LogLine("22:02:00", "John Doe off-line. Time used: 4 minutes")}));
}

// Mean milliseconds of one whole run, with the drop files laid out again
// before each.
double TimeRuns(Board& board, const std::vector<std::string>& arguments, int runs, uint32_t users) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        board.Write("zemot/ZEMOT.USR", UsrFile(users));
        std::filesystem::remove(board.Path("zemot/ZEMOT.DAT"));
        const auto start = std::chrono::steady_clock::now();
        RunResult result = board.Run(arguments);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result.exitCode != 0) {
            std::fprintf(stderr, "run failed:\n%s\n", result.output.c_str());
            std::exit(1);
        }
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t large = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    for (uint32_t users : {uint32_t{10}, large}) {
        Board board;
        LayOut(board, users);
        const double normal = TimeRuns(board, {}, runs, users);
        const double withoutScreens = TimeRuns(board, {"/S"}, runs, users);
        const double scan = TimeRuns(board, {"/SCAN"}, runs, users);
        std::printf("%7u users and screen entries: normal run %8.2f ms, with /S %8.2f ms, /SCAN %8.2f ms\n", users,
                    normal, withoutScreens, scan);
    }
    return 0;
}
