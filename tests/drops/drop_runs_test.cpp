// The drop files through the program: a repeated drop, the zap, and many
// nodes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/hudson_area.h"
#include "support/board_logs.h"
#include "support/file_fields.h"
#include "support/hudson_reader.h"

namespace {

// This is the raw CP437 byte, while the console writes UTF-8, so a plain find in the output needs
// Shown() around it.
const std::string kStep = "\xFE  ";

// "name count" of every record, sorted.
template <typename Record>
std::vector<std::string> NamesAndCounts(const std::vector<Record>& records, uint16_t Record::*count) {
    // The member pointer lets one helper read both DropRecord::count and UserDropRecord::drops.
    // Sorting removes the order in which the nodes happened to add their records, which differs
    // from run to run.
    std::vector<std::string> entries;
    for (const Record& record : records) entries.push_back(record.name + " " + std::to_string(record.*count));
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The leading zero makes text order equal to number order. Without it "Caller 10" would sort
// before "Caller 2", and the expected lists, built in task order, would not match the sorted
// records.
std::string CallerName(int task) { return "Caller " + std::string(task < 10 ? "0" : "") + std::to_string(task); }

}  // namespace

TEST(DropRuns, TheSecondDropIsOnlyCounted) {
    Board board;
    LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", "Johnny"}},
                      {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"});
    board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    ASSERT_EQ(board.Run({}).exitCode, 0);
    // The other spelling is deliberate: ZEMOT.DAT has to take it for the same caller, while
    // ZEMOT.USR gives it a record of its own.
    AppendNodeLog(board, 1, NormalCall("JOHN DOE", {"Lost carrier"}));
    RunResult second = board.Run({});
    EXPECT_EQ(second.exitCode, 0);
    ExpectShownInOrder(second.output, {"!  JOHN DOE already notified, no message posted, no screen update",
                                  kStep + "Updating Notification/User Data Files...",
                                  kStep + "Updating User File with JOHN DOE "});
    EXPECT_EQ(second.output.find("Adding User"), std::string::npos);
    EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(" : JOHN DOE already notified, has dropped 2 time(s)!\r\n"),
              std::string::npos);
    std::vector<DropRecord> data = ReadDropData(board);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].count, 2);
    // ZEMOT.USR tells names apart by case.
    std::vector<UserDropRecord> users = ReadUserDrops(board);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, "JOHN DOE");

    // The first spelling again tells the two files apart: ZEMOT.DAT counts all three drops in one
    // record, while in ZEMOT.USR "John Doe" has two and the third belongs to "JOHN DOE".
    AppendNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    ASSERT_EQ(board.Run({}).exitCode, 0);
    EXPECT_EQ(ReadDropData(board)[0].count, 3);
    EXPECT_EQ(ReadUserDrops(board)[0].drops, 2);
}

TEST(DropRuns, Zap) {
    // Without dropData no ZEMOT.DAT is written at all; an empty drops list with dropData set
    // writes one without records. The default list serves the cases that don't name their own.
    struct Case {
        const char* what;
        bool zapMsg;
        bool dropData;
        std::vector<std::string> shown;
        std::vector<std::string> logged;
        std::vector<DropRecord> drops = {{"John Doe", "", 2}, {"Mary Smith", "MS", 1}};
    };
    // HOME/ stands for the board's directory, which is known only once each case has made its
    // Board; withHome puts the real path in.
    const std::string data = "HOME/ZEMOT.DAT";
    const std::string report = "HOME/ZMTATA.$$$";
    // A missing ZEMOT.DAT and an empty one differ: the missing one gives no report and a failed
    // delete, the empty one still gets a report and is deleted. Neither counts as a failure, since
    // every case expects exit code 0.
    const Case cases[] = {
        {"with ZAPMSG",
         true,
         true,
         {kStep + "Creating Sysop's Report....", kStep + "Writing temp file: " + report,
          kStep + "Deleting temporary report file (" + report + ")", "*  " + data + " DELETED!"},
         {"Created Sysop's Report", report + " deleted!", "Deleted " + data}},
        {"without ZAPMSG", false, true, {"*  " + data + " DELETED!"}, {"Deleted " + data}},
        {"with ZAPMSG and no ZEMOT.DAT",
         true,
         false,
         {kStep + "Creating Sysop's Report....", "!  No drops, no report.",
          "?  Unable to Delete or File Not Found: " + data},
         {"No drops to report to Sysop"}},
        {"with ZAPMSG and an empty ZEMOT.DAT",
         true,
         true,
         {kStep + "Creating Sysop's Report....", kStep + "Writing temp file: " + report,
          kStep + "Deleting temporary report file (" + report + ")", "*  " + data + " DELETED!"},
         {"Created Sysop's Report", report + " deleted!", "Deleted " + data},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        // The report goes to board 2 of the Hudson base beside the user index.
        LayOutNormalBoard(board, {}, {},
                          c.zapMsg ? std::vector<std::string>{"ZAPMSG", "SYSOPBASETYPE=H", "SYSOPMSGBOARD=2",
                                                              "SYSOPMSGBASE=C:\\MSGBASE"}
                                   : std::vector<std::string>{});
        if (c.dropData) board.Write("zemot/ZEMOT.DAT", DropDataBytes(c.drops));
        // /P is given to show that a zap does not pause even when asked to; the checks below look
        // for neither the pause nor the closing line.
        RunResult result = board.Run({"/Z", "/P"});
        EXPECT_EQ(result.exitCode, 0);
        // Only the first HOME/ is replaced, which is enough as long as no expected line holds more
        // than one path.
        auto withHome = [&](std::string text) {
            const size_t at = text.find("HOME/");
            if (at != std::string::npos) text.replace(at, 5, board.home + "/");
            return text;
        };
        std::vector<std::string> shown;
        for (const std::string& line : c.shown) shown.push_back(withHome(line));
        ExpectShownInOrder(result.output, shown);
        EXPECT_EQ(result.output.find("Program paused"), std::string::npos);
        EXPECT_EQ(result.output.find("ZEMOT done"), std::string::npos);
        EXPECT_EQ(result.output.find("Creating Sysop's Report") != std::string::npos, c.zapMsg);
        const std::string activity = board.Read("zemot/ZEMOT.LOG");
        // The " : " before and the line end after make the whole entry match, so a longer entry
        // that merely contains the text does not count.
        for (const std::string& entry : c.logged)
            EXPECT_NE(activity.find(" : " + withHome(entry) + "\r\n"), std::string::npos) << entry << "\n" << activity;
        if (c.dropData) {
            // The deletion has to be the last entry, with one blank line after it, so nothing is
            // logged once the drops are gone.
            EXPECT_TRUE(activity.ends_with(" : Deleted " + board.home + "/ZEMOT.DAT\r\n\r\n")) << activity;
        }
        EXPECT_FALSE(board.Exists("zemot/ZEMOT.DAT"));
        EXPECT_FALSE(board.Exists("zemot/ZMTATA.$$$"));
    }
}

// A report that is not saved erases nothing: the temporary report goes, the
// drops stay for the next zap, and the run ends with a failure status.
TEST(DropRuns, AZapWhoseReportIsNotSavedKeepsTheDrops) {
    // alter changes the board between its layout and the zap, and failure is the line the zap must
    // show between writing and deleting the temporary report.
    struct Case {
        const char* what;
        std::vector<std::string> config;
        std::function<void(Board&)> alter;
        std::string failure;
    };
    const std::vector<std::string> sysopBase{"SYSOPBASETYPE=H", "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\MSGBASE"};
    const Case cases[] = {
        {"the sysop's base cannot be opened", {"SYSOPBASETYPE=J", "SYSOPMSGBASE=C:\\MSGBASE\\SYSOP"},
         [](Board&) {}, "!  Unable to open msg base: JC:\\MSGBASE\\SYSOP"},
        {"the sysop's base takes no more messages", sysopBase,
         [](Board& board) {
             WriteEmptyHudsonBase(board.Path("msgbase"));
             std::string info = board.Read("msgbase/MSGINFO.BBS");
             // Both bytes of the highest message number become 0xFF, which is 65535, the most a
             // 16-bit word holds, so there is no number left for another message.
             info[hudson::kInfoHighest] = info[hudson::kInfoHighest + 1] = '\xFF';
             board.Write("msgbase/MSGINFO.BBS", info);
         },
         "!  Error saving message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        std::vector<std::string> config{"ZAPMSG", "SYSOPNAME=Sysop Person"};
        config.insert(config.end(), c.config.begin(), c.config.end());
        LayOutNormalBoard(board, {}, {}, config);
        c.alter(board);
        // The bytes are kept so that the file can be compared whole after the failed zap; a
        // changed count or a lost record would show as well as a deleted file.
        const std::string drops = DropDataBytes({{"John Doe", "", 2}, {"Mary Smith", "MS", 1}});
        board.Write("zemot/ZEMOT.DAT", drops);
        const RunResult failed = board.Run({"/Z"});
        EXPECT_NE(failed.exitCode, 0) << failed.output;
        const std::string report = board.home + "/ZMTATA.$$$";
        // The order matters: the temporary report is deleted only after the save has failed, and
        // it goes even though the drops stay.
        ExpectShownInOrder(failed.output, {kStep + "Writing temp file: " + report, c.failure,
                                           kStep + "Deleting temporary report file (" + report + ")"});
        EXPECT_EQ(failed.output.find("DELETED!"), std::string::npos) << failed.output;
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT"), drops);
        EXPECT_FALSE(board.Exists("zemot/ZMTATA.$$$"));
        // The log must not claim a deletion either, since the drops are still there.
        EXPECT_EQ(board.Read("zemot/ZEMOT.LOG").find(" : Deleted " + board.home + "/ZEMOT.DAT"), std::string::npos);

        // With the base in order, the next zap reports the same drops and erases them.
        LayOutNormalBoard(board, {}, {}, {"ZAPMSG", "SYSOPNAME=Sysop Person", sysopBase[0], sysopBase[1], sysopBase[2]});
        // A fresh base also undoes the exhausted message number, which is why the report is saved
        // as message 1.
        WriteEmptyHudsonBase(board.Path("msgbase"));
        const RunResult again = board.Run({"/Z"});
        EXPECT_EQ(again.exitCode, 0) << again.output;
        ExpectShownInOrder(again.output, {kStep + "Message #1 Saved...", "*  " + board.home + "/ZEMOT.DAT DELETED!"});
        EXPECT_FALSE(board.Exists("zemot/ZEMOT.DAT"));
        const std::vector<HudsonMessage> messages = ReadHudsonMessages(board.Path("msgbase"));
        ASSERT_EQ(messages.size(), 1u);
        // Both names in the one message show that the drops kept by the failed zap reach the sysop
        // before ZEMOT.DAT is erased.
        EXPECT_NE(messages[0].text.find("John Doe"), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find("Mary Smith"), std::string::npos) << messages[0].text;
    }
}

TEST(DropRuns, AZapKeepsADropFileItCannotRead) {
    Board board;
    LayOutNormalBoard(board, {}, {}, {"ZAPMSG"});
    // Linux refuses to open a file for writing while it is being executed, whatever the user's
    // rights. The object has to live until the zap has run, and the check on Running() keeps the
    // test from going on without that condition.
    RunningProgramFile busy(board.Path("zemot/ZEMOT.DAT"));
    ASSERT_TRUE(busy.Running());
    RunResult result = board.Run({"/Z"});
    // The I/O error number is also the exit code.
    EXPECT_EQ(result.exitCode, 5);
    ExpectShownInOrder(result.output, {"!  I/O error 5 opening " + board.home + "/ZEMOT.DAT"});
    // A file that cannot be opened must not be taken for a missing one: "No drops" would tell the
    // sysop that nothing was waiting while the records are still there.
    EXPECT_EQ(result.output.find("No drops"), std::string::npos) << result.output;
    EXPECT_TRUE(board.Exists("zemot/ZEMOT.DAT"));
}

// Sixteen nodes at once, each with its own log and its own dropped caller,
// change the same ZEMOT.DAT and ZEMOT.USR: no record and no count is lost.
TEST(DropRuns, SixteenNodesAtOnce) {
    constexpr int kNodes = 16;
    Board board;
    std::vector<BoardUser> users;
    std::vector<int> tasks;
    for (int task = 1; task <= kNodes; ++task) {
        users.push_back({CallerName(task), ""});
        tasks.push_back(task);
    }
    LayOutNormalBoard(board, users, {{CallerName(1), ""}});
    // Each node reads its own log, so the nodes share only the data files and the activity log
    // they write.
    for (int task = 1; task <= kNodes; ++task) WriteNodeLog(board, task, NormalCall(CallerName(task), {"Lost carrier"}));

    // The first round has the nodes all adding records at once, the second has them all changing
    // records that exist. In the second, a lost update would leave some caller at 1 and a
    // duplicate would make the list longer than sixteen.
    for (uint16_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round a new call on every node.
        if (round > 1)
            for (int task = 1; task <= kNodes; ++task)
                AppendNodeLog(board, task, NormalCall(CallerName(task), {"Lost carrier"}));
        std::vector<RunResult> results = RunNodesAtOnce(board, tasks);
        // The loop below uses one index for both vectors, so their sizes must agree before it
        // starts.
        ASSERT_EQ(results.size(), tasks.size());
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i].exitCode, 0) << "node " << tasks[i] << "\n" << results[i].output;

        std::vector<std::string> expected;
        for (int task : tasks) expected.push_back(CallerName(task) + " " + std::to_string(round));
        EXPECT_EQ(NamesAndCounts(ReadDropData(board), &DropRecord::count), expected);
        // A remainder would mean a record written in part or at a wrong offset.
        EXPECT_EQ(board.Read("zemot/ZEMOT.DAT").size() % kDropRecordSize, 0u);

        const std::string userFile = board.Read("zemot/ZEMOT.USR");
        // The first byte, 0x1E, is the length of the text after it: 30 characters, 31 bytes in
        // all.
        EXPECT_EQ(userFile.substr(0, 31), "\x1EZEMOT User File - Version 1.05");
        // The size includes the header, so this also requires the header to fill whole record
        // slots and keep the records behind it aligned.
        EXPECT_EQ(userFile.size() % kUserDropRecordSize, 0u);
        EXPECT_EQ(NamesAndCounts(ReadUserDrops(board), &UserDropRecord::drops), expected);
    }
}

// The same caller dropping on several nodes at the same moment is one caller:
// one record whose count is the number of drops, one notice.
TEST(DropRuns, OneCallerOnEightNodesAtOnceIsNotifiedOnce) {
    constexpr int kNodes = 8;
    // Which node comes first depends on timing, so the race is run three times, each on a new
    // board with no record of the caller.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Board board;
        LayOutNormalBoard(board, {{"John Doe", ""}}, {{"John Doe", ""}},
                          {"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"});
        board.Write("zemot/ZMTMSG.0", "Hello @F,\r\nyou dropped carrier.\r\n");
        std::vector<int> tasks;
        for (int task = 1; task <= kNodes; ++task) {
            tasks.push_back(task);
            WriteNodeLog(board, task, NormalCall("John Doe", {"Lost carrier"}));
        }
        std::vector<RunResult> results = RunNodesAtOnce(board, tasks);
        ASSERT_EQ(results.size(), tasks.size());
        int posted = 0, counted = 0;
        for (const RunResult& result : results) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            // Every run must end in one of two ways, having saved the message or having found the
            // caller already notified. The two counters, 1 and 7, add up to the eight nodes, so no
            // drop went by unhandled.
            if (result.output.find(Shown(kStep + "Message #")) != std::string::npos) ++posted;
            if (result.output.find("already notified, no message posted") != std::string::npos) ++counted;
        }
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(counted, kNodes - 1);

        std::vector<DropRecord> data = ReadDropData(board);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].count, kNodes);
        // MSGINFO.BBS: the total at offset 4, and board 3's counter at 6 + 2 * 2.
        const std::string info = board.Read("HUDSON/MSGINFO.BBS");
        // Three words and 200 board counters of two bytes each make 6 + 400 = 406 bytes.
        ASSERT_EQ(info.size(), 406u);
        EXPECT_EQ(WordAt(info, 4), 1);
        EXPECT_EQ(WordAt(info, 10), 1);
        // A Hudson message header is 187 bytes, so the file holds exactly one message, whatever
        // the nodes reported on their screens.
        EXPECT_EQ(board.Read("HUDSON/MSGHDR.BBS").size(), 187u);
        std::vector<UserDropRecord> users = ReadUserDrops(board);
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].drops, kNodes);
        // Every node logged the drop as a first one or with its count.
        const std::string log = board.Read("zemot/ZEMOT.LOG");
        // Whichever order the nodes take, the last to count must log 8. If two nodes had read the
        // same old count, the entries would stop short of it.
        EXPECT_NE(log.find(" : John Doe already notified, has dropped " + std::to_string(kNodes) + " time(s)!\r\n"),
                  std::string::npos) << log;
    }
}
