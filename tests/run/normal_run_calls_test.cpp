// The normal run through the program, over a table of calls.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/board_logs.h"

namespace {

// John Doe can log on by name or as JD; "guest" and "Bob Jones" are left out so that their cases
// run into "NOT IN USER FILE". Mary Smith's empty handle matters: in the cases without a log-on
// line there is no caller name, and an empty name must not be matched to her.
const std::vector<BoardUser> kUsers{{"John Doe", "JD"}, {"Mary Smith", ""}};
// The handle here, Johnny, differs from John Doe's JD in kUsers, so a test that reads a handle
// back can tell which of the two lists it came from.
const std::vector<std::pair<std::string, std::string>> kLastCalls{{"John Doe", "Johnny"}, {"Mary Smith", ""}};

// The rows of the table fill this struct by position, so a new field belongs at the end with a
// default, or each row has to change. The last four fields have defaults, which lets a row stop
// after userDrops.
struct CallCase {
    const char* what;
    std::vector<std::string> log;
    // A line may hold "SYSTEM/", which the loop replaces with the board's own system directory
    // before comparing.
    std::vector<std::string> shown;   // console lines, in this order
    // Each entry is looked for on its own, so order does not count, and an empty list checks
    // nothing.
    std::vector<std::string> logged;  // activity-log entries
    // Compared as a whole, unlike the logged entries: an empty list demands that no record is
    // there.
    std::vector<std::string> dropData;  // names in ZEMOT.DAT
    std::vector<std::string> userDrops;  // names in ZEMOT.USR
    std::vector<std::string> config = {};
    // Runs after the board and its log are laid out and before the program starts, so it can
    // remove or replace what the layout made.
    std::function<void(Board&)> alter = nullptr;
    std::vector<std::string> arguments = {};
    int exitCode = 0;
};

// The two data files are read into different record types; the template serves both, needing just
// a name member.
template <typename Record>
std::vector<std::string> Names(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& record : records) names.push_back(record.name);
    return names;
}

// The first list is taken by value, so appending to it leaves the caller's own list, such as
// johnDrops, as it was for the other rows.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The byte FE is the small square of code page 437. This constant has to stay above the ones built
// from it, since constants in a file are initialised from top to bottom.
const std::string kStep = "\xFE  ";
const std::string kNoDrop = kStep + "No dropped carrier...";
const std::string kNotValid = "!  Not a vaild user, no action....";
const std::string kDropped = "!  Caller dropped carrier....";
const std::string kAdding = kStep + "Adding User To Notification/User Data Files...";
const std::string kIndexMissing = "!  Error opening User Index - No Validation";
const std::string kSignOff = "ZEMOT done";

}  // namespace

TEST(NormalRun, TableOfCalls) {
    // Built once because many rows start from this same call and differ in configuration or in
    // what alter does to the board.
    const std::vector<std::string> johnDrops = NormalCall("John Doe", {"Lost carrier"});
    // The two name lists of a row can differ: Bob Jones, no user of the board, is expected in
    // ZEMOT.DAT but not in ZEMOT.USR. The NODROP rows depend on order in the log: "Sysop hung up"
    // before "Lost carrier" excuses the drop and leaves both files without a name, while the same
    // line after it does not.
    const CallCase cases[] = {
        {"a dropped user",
         johnDrops,
         {"+  Multi-Node system detected: Node (1)", kStep + "Reading RA config....",
          kStep + "Scanning RA logfile: C:\\RA\\RA1.LOG", kDropped, kStep + "User => John Doe ", kAdding,
          kStep + "Creating New ZEMOT User File....", kStep + "Updating User File with John Doe ", kSignOff},
         {"RACONFIG: Defined Logfile: C:\\RA\\RA1.LOG", "Log Scanned: C:\\RA\\RA1.LOG", "RA reports Carrier Lost!"},
         {"John Doe"},
         {"John Doe"}},
        {"a guest",
         NormalCall("guest", {"Lost carrier"}),
         {kStep + "guest  NOT IN USER FILE!", "!  Basic Guest Account; No Action", kNoDrop},
         {},
         {},
         {}},
        {"no drop", NormalCall("John Doe", {"Read message area 1"}), {kNoDrop}, {}, {}, {}},
        {"NODROP before the drop",
         NormalCall("John Doe", {"Sysop hung up", "Lost carrier"}),
         {kDropped, "*  Sysop Authorized hangup : Sysop hung up", kNoDrop},
         {"Sysop Authorized hangup: Sysop hung up"},
         {},
         {},
         {"NODROP=Sysop hung up"}},
        {"NODROP after the drop",
         NormalCall("John Doe", {"Lost carrier", "Sysop hung up"}),
         {"*  Sysop Authorized hangup : Sysop hung up", kDropped, kAdding},
         {},
         {"John Doe"},
         {"John Doe"},
         {"NODROP=Sysop hung up"}},
        {"an incomplete name",
         NormalCall("_x", {"Lost carrier"}),
         {"?  Incomplete Connection, no message posted"},
         {"Incomplete connection, no message sent"},
         {},
         {}},
        {"three lines",
         {LogLine("22:00:00", "John Doe on-line at 2400 bps"), LogLine("22:00:09", "Lost carrier")},
         {kDropped, kStep + "User => John Doe ", "!  BLAM!!... never even got started..."},
         {"Connection not fully established!"},
         {},
         {}},
        // Nobody logged on: Mary Smith, who has no handle, is not the caller.
        {"no log-on line",
         {LogSeparator("Sun 20 Dec 26"), LogLine("22:00:00", "Connect 2400"), LogLine("22:00:09", "Lost carrier")},
         {kDropped, "?  Incomplete Connection, no message posted"},
         {"Incomplete connection, no message sent"},
         {},
         {}},
        {"three lines without a log-on",
         {LogSeparator("Sun 20 Dec 26"), LogLine("22:00:00", "Lost carrier")},
         {kDropped, "?  Incomplete Connection, no message posted"},
         {"Incomplete connection, no message sent"},
         {},
         {}},
        {"logged on under a handle",
         NormalCall("JD", {"Lost carrier"}),
         {kStep + "User => JD ", kStep + "Updating User File with JD "},
         {},
         {"JD"},
         {"JD"}},
        {"an earlier log-on in the same call",
         Concat(NormalCall("Bob Jones", {"Lost carrier"}), {LogLine("22:30:00", "John Doe on-line at 2400 bps"),
                                                           LogLine("22:31:00", "Lost carrier")}),
         {kStep + "User => John Doe ", kStep + "Bob Jones  NOT IN USER FILE!", kStep + "User => John Doe "},
         {},
         {"John Doe"},
         {"John Doe"}},
        {"a log of several calls",
         Concat(NormalCall("Mary Smith", {"Lost carrier"}), johnDrops),
         {kStep + "User => John Doe ", kAdding},
         {},
         {"John Doe"},
         {"John Doe"}},
        {"not a user of the board",
         NormalCall("Bob Jones", {"Lost carrier"}),
         {kStep + "Bob Jones  NOT IN USER FILE!", kAdding, kNotValid},
         {"Invalid User Name, no action"},
         {"Bob Jones"},
         {}},
        {"the expanded layout",
         ExpandedCall("John Doe", {"Lost carrier"}),
         {kDropped, kStep + "User => John Doe ", kAdding},
         {},
         {"John Doe"},
         {"John Doe"},
         {"EXPANDEDLOG", "COPYCOLUMN=20"}},
        {"a missing log",
         {},
         {"!  Error reading RA logfile: C:\\RA\\RA1.LOG", kNoDrop},
         {"LogRead error 2", "Error reading RA logfile: C:\\RA\\RA1.LOG"},
         {},
         {},
         {},
         [](Board& board) { std::remove(board.Path("ra/RA1.LOG").c_str()); }},
        {"a missing user index",
         johnDrops,
         {kIndexMissing, kStep + "User => John Doe ", kAdding, kIndexMissing, kNotValid},
         {"Error opening User Index - No Validation"},
         {"John Doe"},
         {},
         {},
         [](Board& board) { std::remove(board.Path("msgbase/USERSIDX.BBS").c_str()); }},
        {"a missing LASTCALL.BBS ends the run at once, without the pause",
         johnDrops,
         {kAdding, "Cannot find LASTCALL.BBS (required for handle verification)",
          "Please check your RA environment setting...", "It should be pointing to the RA \"SYSTEM\" directory!"},
         {},
         {},
         {},
         {},
         [](Board& board) { std::remove(board.Path("ra/LASTCALL.BBS").c_str()); },
         {"/P"}},
        {"RALOGFILE is used as written",
         johnDrops,
         {kStep + "Scanning RA logfile: C:\\RA\\RA*N.LOG", kNoDrop},
         {"RACONFIG: Defined Logfile: C:\\RA\\RA*N.LOG", "LogRead error 2"},
         {},
         {},
         {"RALOGFILE=C:\\RA\\RA*N.LOG"}},
        {"a CONFIG.RA in the current directory wins",
         johnDrops,
         {kStep + "Scanning RA logfile: C:\\RA\\NODE1.LOG", kNoDrop},
         {"Log Scanned: C:\\RA\\NODE1.LOG"},
         {},
         {},
         {},
         [](Board& board) {
             // The number of the node takes the place of "*n", so node 1 scans NODE1.LOG. In the
             // RALOGFILE row the same kind of mark stays in the name as written.
             board.WriteConfigRa("C:\\RA\\NODE*n.LOG", "C:\\MSGBASE");
             // The move leaves no CONFIG.RA in ra, and the lower-case target shows that the name
             // is found whatever its case.
             std::rename(board.Path("ra/CONFIG.RA").c_str(), board.Path("work/config.ra").c_str());
         }},
        {"a directory named CONFIG.RA in the current directory is no CONFIG.RA",
         johnDrops,
         {kStep + "Scanning RA logfile: C:\\RA\\RA1.LOG", kDropped},
         {"Log Scanned: C:\\RA\\RA1.LOG"},
         {"John Doe"},
         {"John Doe"},
         {},
         [](Board& board) { mkdir(board.Path("work/CONFIG.RA").c_str(), 0755); }},
        {"no CONFIG.RA",
         johnDrops,
         {"!  Error opening SYSTEM/CONFIG.RA notify Author.", kSignOff},
         {"Error opening SYSTEM/CONFIG.RA!"},
         {},
         {},
         {},
         [](Board& board) { std::remove(board.Path("ra/CONFIG.RA").c_str()); }},
        {"no log named",
         johnDrops,
         {"!  No RA log file defined", "!  Program requires a logfile", "!  ZEMOT aborting......", kSignOff},
         {},
         {},
         {},
         {},
         [](Board& board) { board.WriteConfigRa("", "C:\\MSGBASE"); }},
        {"a CONFIG.RA shorter than its record",
         johnDrops,
         {"!  I/O error 100 reading SYSTEM/CONFIG.RA"},
         {},
         {},
         {},
         {},
         [](Board& board) { board.Write("ra/CONFIG.RA", std::string(1500, '\0')); },
         {},
         100},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each row, so that no record or log entry of one call reaches the next.
        Board board;
        LayOutNormalBoard(board, kUsers, kLastCalls, c.config);
        WriteNodeLog(board, 1, c.log);
        // An empty std::function throws when called, and most rows leave it empty.
        if (c.alter) c.alter(board);
        const RunResult result = board.Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The table is const and the system directory is known only once the board exists, so the
        // placeholder is filled in on a copy.
        std::vector<std::string> shown = c.shown;
        for (std::string& line : shown) {
            const size_t system = line.find("SYSTEM/");
            // Seven is the length of "SYSTEM/". With a system directory of C:\RA,
            // "SYSTEM/CONFIG.RA" would become "C:\RA\CONFIG.RA". The row that shows "SYSTEM" in
            // quotes has no slash after it and stays unchanged.
            if (system != std::string::npos) line.replace(system, 7, board.system + "\\");
        }
        ExpectShownInOrder(result.output, shown);
        // The row with /P expects the run to stop early, which is proved by what is absent:
        // neither the pause nor the sign-off may be shown.
        if (c.arguments == std::vector<std::string>{"/P"}) {
            EXPECT_EQ(result.output.find("Program paused"), std::string::npos);
            EXPECT_EQ(result.output.find(kSignOff), std::string::npos);
        }
        const std::string activity = board.Read("zemot/ZEMOT.LOG");
        for (std::string entry : c.logged) {
            const size_t system = entry.find("SYSTEM/");
            if (system != std::string::npos) entry.replace(system, 7, board.system + "\\");
            // The " : " before and the line end after pin the entry to the whole text that follows
            // the separator, so a longer entry that merely begins the same way does not pass.
            EXPECT_NE(activity.find(" : " + entry + "\r\n"), std::string::npos) << entry << "\n" << activity;
        }
        // Comparing vectors checks number and order too, so a second record for the same caller
        // would fail the row.
        EXPECT_EQ(Names(ReadDropData(board)), c.dropData);
        EXPECT_EQ(Names(ReadUserDrops(board)), c.userDrops);
    }
}

// The table compares names alone; this test looks at the other fields of the record that a first
// drop leaves.
TEST(NormalRun, AHandleFromLastCallGoesIntoTheRecord) {
    Board board;
    LayOutNormalBoard(board, kUsers, kLastCalls);
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    ASSERT_EQ(board.Run({}).exitCode, 0);
    std::vector<DropRecord> records = ReadDropData(board);
    // This must end the test on a mismatch, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(records.size(), 1u);
    // Johnny comes from kLastCalls; JD here would mean that the handle was taken from the user
    // list.
    EXPECT_EQ(records[0].handle, "Johnny");
    EXPECT_EQ(records[0].count, 1);
}
