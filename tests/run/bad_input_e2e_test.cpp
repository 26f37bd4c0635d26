// Board files, templates and logs that no board should hold, through the
// program: each gives its result or a clear message, never a crash or a hang.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/board_logs.h"

namespace {

const std::vector<BoardUser> kUsers{{"John Doe", "JD"}, {"Mary Smith", ""}};
const std::vector<std::pair<std::string, std::string>> kLastCalls{{"John Doe", "Johnny"}, {"Mary Smith", ""}};
const std::string kStep = "\xFE  ";
const std::string kNoDrop = kStep + "No dropped carrier...";

}  // namespace

// A read-only open of a FIFO waits until a writer opens the other end, and none does here, so a
// program that opens the log like a plain file would hang until the timeout. The run must report
// the log as unreadable and go on as though no carrier was dropped, with exit code 0.
TEST(BadInput, ANodeLogThatIsAFifoIsRefusedAtOnce) {
    Board board;
    LayOutNormalBoard(board, kUsers, kLastCalls);
    // mkfifo fails if the name is taken, so the layout must not have made an RA1.LOG before this.
    ASSERT_EQ(mkfifo(board.Path("ra/RA1.LOG").c_str(), 0644), 0);
    board.timeoutSeconds = 30;  // a run that blocks on the FIFO is killed
    const RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(Shown("!  Error reading RA logfile: C:\\RA\\RA1.LOG")), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(Shown(kNoDrop)), std::string::npos) << run.output;
    const std::string activity = board.Read("zemot/ZEMOT.LOG");
    EXPECT_NE(activity.find(" : LogRead error 5\r\n"), std::string::npos) << activity;
}

namespace {

const std::vector<std::string> kTemplate = {"%SYour connection dropped", "Hello @F,", "you dropped carrier at @T."};

// One way to spoil the board and what the run must then show. An empty `alter` leaves the board as
// laid out; `exitCode` is set just in the cases where the run stops with an I/O error.
struct BadCase {
    const char* what;
    std::function<void(Board&)> alter;
    std::vector<std::string> shown;  // console lines, in this order
    int exitCode = 0;
};

// A board whose caller John Doe dropped carrier, with a notice into a Hudson
// board; `alter` then spoils one of its files.
void LayOutNoticeBoard(Board& board) {
    // John Doe stands second among the users and the last calls, so an offset past the first
    // record reaches his data and leaves Mary Smith's whole: 1016 + 500 in USERS.BBS falls 500
    // bytes into his record, 118 + 20 in LASTCALL.BBS 20 bytes into his.
    LayOutNormalBoard(board, {{"Mary Smith", "", 0}, {"John Doe", "JD", 2}}, {{"Mary Smith", ""}, {"John Doe", "Johnny"}},
                      {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"});
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    board.Write("zemot/ZMTMSG.2", JoinCrLf(kTemplate));
}

void Append(Board& board, const std::string& relative, const std::string& bytes) {
    board.Write(relative, board.Read(relative) + bytes);
}

// A `size` beyond the end leaves the contents as they are, since substr stops there; 0 empties the
// file.
void Cut(Board& board, const std::string& relative, size_t size) {
    board.Write(relative, board.Read(relative).substr(0, size));
}

// `offset` must lie inside the file, since operator[] checks no bounds.
void Poke(Board& board, const std::string& relative, size_t offset, char value) {
    std::string bytes = board.Read(relative);
    bytes[offset] = value;
    board.Write(relative, bytes);
}

}  // namespace

// The first case shows that the layout by itself ends in a saved message, so a different result
// further down comes from the spoiled file.
TEST(BadInput, TableOfSpoiledBoardFiles) {
    const std::string kSaved = "\xFE  Message #1 Saved...";
    const BadCase cases[] = {
        {"nothing spoiled", nullptr, {kSaved}},
        {"USERSIDX.BBS of an odd size", [](Board& b) { Append(b, "msgbase/USERSIDX.BBS", "\x01\x02\x03"); }, {kSaved}},
        {"USERSIDX.BBS cut inside the caller's record", [](Board& b) { Cut(b, "msgbase/USERSIDX.BBS", 12); },
         {"\xFE  John Doe  NOT IN USER FILE!", "!  Not a vaild user, no action...."}},
        // A read inside an open file that fails ends the run with its number.
        {"USERS.BBS cut inside the caller's record", [](Board& b) { Cut(b, "msgbase/USERS.BBS", 1016 + 500); },
         {"!  I/O error 100 reading C:\\MSGBASE\\USERS.BBS"}, 100},
        {"USERS.BBS empty", [](Board& b) { Cut(b, "msgbase/USERS.BBS", 0); },
         {"!  I/O error 100 reading C:\\MSGBASE\\USERS.BBS"}, 100},
        {"a USERS.BBS name length beyond its field", [](Board& b) { Poke(b, "msgbase/USERS.BBS", 1016, '\xFF'); },
         {kSaved}},
        {"LASTCALL.BBS of an odd size", [](Board& b) { Append(b, "ra/LASTCALL.BBS", std::string(50, 'x')); },
         {kSaved}},
        {"LASTCALL.BBS cut inside a record", [](Board& b) { Cut(b, "ra/LASTCALL.BBS", 118 + 20); }, {kSaved}},
        {"LASTCALL.BBS length bytes beyond their fields",
         [](Board& b) {
             // 0xFF is a length of 255, more than the field can hold. Both bytes lie in the second
             // record, which starts at 118.
             Poke(b, "ra/LASTCALL.BBS", 118 + 1, '\xFF');
             Poke(b, "ra/LASTCALL.BBS", 118 + 37, '\xFF');
         },
         {kSaved}},
        {"CONFIG.RA length bytes beyond their fields",
         [](Board& b) {
             Poke(b, "ra/CONFIG.RA", 995, '\xFF');
             Poke(b, "ra/CONFIG.RA", 1410, '\xFF');
         },
         {kSaved}},
        {"CONFIG.RA longer than its record", [](Board& b) { Append(b, "ra/CONFIG.RA", "more"); }, {kSaved}},
        {"a caller name with control characters",
         [](Board& b) { WriteNodeLog(b, 1, NormalCall("John\x1B]0;x\x07\x1B[2J\x01 Doe", {"Lost carrier"})); },
         {"!  Not a vaild user, no action...."}},
        {"a template with NUL bytes and a line of 64 KiB",
         [](Board& b) {
             // The count of 5 carries both NUL bytes into the string; built from the literal alone
             // it would end after the first "a".
             b.Write("zemot/ZMTMSG.2", JoinCrLf({"%SA subject\0with a NUL", std::string("a\0b\0c", 5),
                                                 std::string(65536, 'x') + "@F", "end"}));
         },
         {kSaved}},
        {"a log of one line of 10 MiB",
         [](Board& b) { b.Write("ra/RA1.LOG", std::string(10 << 20, 'L') + "Lost carrier"); },
         {"!  Caller dropped carrier....", "?  Incomplete Connection, no message posted"}},
        {"a last call after 256 MiB of zeros, as a crash leaves them",
         [](Board& b) {
             // The log is kept before the file is emptied and goes back behind the zeros: truncate
             // lengthens the empty file to 256 << 20 = 268435456 zero bytes, and Append reads them
             // all back to write them again with the log at the end.
             const std::string log = b.Read("ra/RA1.LOG");
             b.Write("ra/RA1.LOG", "");
             ASSERT_EQ(truncate(b.Path("ra/RA1.LOG").c_str(), off_t{256} << 20), 0);
             Append(b, "ra/RA1.LOG", log);
         },
         {"!  Caller dropped carrier....", "\xFE  User => John Doe ", kSaved}},
        {"ZEMOT.USR of an odd size", [](Board& b) { b.Write("zemot/ZEMOT.USR", std::string(39 * 2 + 7, '\0')); }, {kSaved}},
        {"ZEMOT.DAT of an odd size", [](Board& b) { b.Write("zemot/ZEMOT.DAT", std::string(13, '\x05')); }, {kSaved}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutNoticeBoard(board);
        // Calling an empty std::function throws, so the unspoiled case skips the call.
        if (c.alter) c.alter(board);
        board.timeoutSeconds = 60;
        const RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        ExpectShownInOrder(run.output, c.shown);
        // An AddressSanitizer report carries this word, so in a build with it a bad memory access
        // shows up here even if the expected lines were printed.
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
        // The drop files hold whole records, whatever they held before.
        EXPECT_EQ(board.Read("zemot/ZEMOT.USR").size() % kUserDropRecordSize, 0u);
        // An empty file passes too, as 0 divides evenly.
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT").size() % kDropRecordSize, 0u);
    }
}
