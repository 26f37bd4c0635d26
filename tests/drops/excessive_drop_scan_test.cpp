// /SCAN through the program: the callers over the limit, their security in
// USERS.BBS, their notices and the sysop's reports, and its failure paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "support/board_logs.h"
#include "support/file_fields.h"
#include "support/hudson_reader.h"
#include "support/jam_base_reader.h"

namespace fs = std::filesystem;

namespace {

// Opens the progress lines; the strings starting with "!  ", "*  " or "?  " in the expectations
// carry their own marks and are written out in full.
const std::string kStep = "\xFE  ";

// One caller as the tests put it into ZEMOT.USR and as ReadUsr returns it. The defaulted
// comparison covers name, count and deleted flag, so comparing two vectors also checks the order
// and number of records.
struct UsrEntry {
    std::string name;
    unsigned drops = 0;
    bool deleted = false;
    bool operator==(const UsrEntry&) const = default;
};

// ZEMOT.USR as bytes: the header, then the callers; offsets as the file has them.
std::string UsrFile(const std::vector<UsrEntry>& entries) {
    // The header is as long as a record, 39 bytes, so caller n, counted from zero, starts at 39 *
    // (n + 1): the third caller at byte 117.
    std::string bytes(39, '\0');
    bytes[0] = 30;
    bytes.replace(1, 30, "ZEMOT User File - Version 1.05");
    bytes[36] = '\xE3';
    bytes[37] = '\x03';
    for (const UsrEntry& entry : entries) {
        std::string record(39, '\0');
        // The name is stored as a length byte and then its characters. It may have at most 35 of
        // them, because the count at offset 36 is written afterwards and would overwrite the tail
        // of a longer name.
        record[0] = static_cast<char>(entry.name.size());
        record.replace(1, entry.name.size(), entry.name);
        // The count is a 16-bit word, low byte first: 9 becomes 09 00 and 300 becomes 2C 01.
        // Anything above 65535 would lose its upper bits.
        record[36] = static_cast<char>(entry.drops & 0xFF);
        record[37] = static_cast<char>(entry.drops >> 8);
        record[38] = entry.deleted ? 1 : 0;
        bytes += record;
    }
    return bytes;
}

// Reads back what UsrFile writes. Records flagged deleted are returned as well, so positions in
// the result match positions in the file.
std::vector<UsrEntry> ReadUsr(const Board& board) {
    const std::string bytes = board.Read("zemot/ZEMOT.USR");
    std::vector<UsrEntry> entries;
    // Starts behind the header and stops before an incomplete last record; an empty or header-only
    // file gives an empty vector.
    for (size_t at = 39; at + 39 <= bytes.size(); at += 39) {
        UsrEntry entry;
        // Without the cast a length byte of 128 or more would turn negative where char is signed,
        // and then into a huge substring length.
        entry.name = bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
        entry.drops = WordAt(bytes, at + 36);
        entry.deleted = bytes[at + 38] != 0;
        entries.push_back(entry);
    }
    return entries;
}

// Positions count from zero in the order the users were written. Records are 1016 bytes long, so
// the level of position 2 is the word at 2 * 1016 + 450 = 2482.
unsigned SecurityOf(const std::string& users, size_t position) { return WordAt(users, position * 1016 + 450); }

// Name, handle and language number. The order matters, since the tests pass these positions to
// SecurityOf. Language 2 makes Over User's notice come from SECDOWN.2, and the last user can be
// matched to the drop entry "Gone" through the handle alone.
const std::vector<BoardUser> kUsers{
    {"Under User", "", 0}, {"At User", "", 0}, {"Over User", "", 2}, {"Deleted User", "Gone", 0}};

// Chosen around the limit of 3: a count below it, one exactly on it, which is not treated, and one
// just above. "Gone" shows that a record flagged deleted is still treated, and "Stranger" matches
// neither a name nor a handle in kUsers.
const std::vector<UsrEntry> kDrops{{"Under User", 2},   {"At User", 3},     {"Over User", 4},
                                   {"Gone", 9, true},  {"Stranger", 5}};

// The board of the scan: the users' notices go to board 1 of the Hudson base
// in C:\MSGBASE (beside the user index), the reports to its board 2.
std::vector<std::string> ScanConfig(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> config{"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board", "USERBASETYPE=H",
                                    "USERBOARD=1",           "USERMSGBASE=C:\\MSGBASE", "SYSOPBASETYPE=H",
                                    "SYSOPMSGBOARD=2",       "SYSOPMSGBASE=C:\\MSGBASE", "MAXDROPS=3",
                                    "DROPSEC=10"};
    // The extra lines go last because a later line for the same key wins: with MAXDROPS=0 appended
    // after MAXDROPS=3 the scan announces a limit of 0.
    config.insert(config.end(), extra.begin(), extra.end());
    return config;
}

// Tests call this first and then replace or remove single files, so whatever they write afterwards
// takes the place of kDrops or the templates given here.
void LayOutScanBoard(Board& board, const std::vector<std::string>& extra = {}) {
    LayOutNormalBoard(board, kUsers, {}, ScanConfig(extra));
    board.Write("zemot/ZEMOT.USR", UsrFile(kDrops));
    // The two notices differ in wording, so the text of a saved message tells which language file
    // was used. With DROPSEC=10 and MAXDROPS=3, @! becomes 10 and @M becomes 3.
    board.Write("zemot/SECDOWN.0", "Dear @F,\r\nyour access is now @! after @C drops (limit @M).\r\n");
    board.Write("zemot/SECDOWN.2", "Lieber @F,\r\n@C Abbrueche.\r\n");
    // In the report @N is the sysop it goes to and @U the caller who dropped.
    board.Write("zemot/DROP.RPT", "To @N: @U dropped @C times; security now @!.\r\n");
}

// Host paths are shown as written; only a DOS path would be in capitals.
std::string Upper(const std::string& text) { return text; }

// Follows one scan through its traces: the screen, the log, the drop counts, the security levels
// and the saved messages. Three of the five entries in kDrops exceed 3, and each yields a notice
// followed by a report.
TEST(ExcessiveDropScan, TreatsEveryCallerOverTheLimitInIndexOrder) {
    Board board;
    LayOutScanBoard(board);
    // Kept for its size: the scan has to change levels in place, without adding or cutting
    // records.
    const std::string usersBefore = board.Read("msgbase/USERS.BBS");
    RunResult run = board.Run({"/SCAN"});
    EXPECT_EQ(run.exitCode, 0);
    // Over User has language 2. The other two treated callers get SECDOWN.0, Gone because the
    // language is 0 and Stranger because there is no user record to take one from.
    const std::string secdown2 = Upper(board.home + "/SECDOWN.2"), secdown0 = Upper(board.home + "/SECDOWN.0");
    const std::string report = kStep + "Sending Security Report to: Sysop Person (#2 -> C:\\MSGBASE)";
    // The order of the steps is part of the contract: lower the security, post the notice, post
    // the report, and reset the count last. With an earlier reset, a message that failed to save
    // would leave nothing for the next scan to pick up.
    ExpectShownInOrder(run.output, {kStep + "Scanning for Excessive Drops: > 3",
                               "!  Dropping Security of: Over User", "!  Has Dropped 4 times", "*  Security Modified!",
                               kStep + "Getting user language number...", kStep + "Using message file: " + secdown2,
                               kStep + "Posting Security Drop message to Over User", kStep + "Message #1 Saved...",
                               report, kStep + "Message #2 Saved...", "*  Resetting Drops to Zero...",
                               "!  Dropping Security of: Gone", "!  Has Dropped 9 times", "*  Security Modified!",
                               kStep + "Using message file: " + secdown0, kStep + "Message #3 Saved...", report,
                               kStep + "Message #4 Saved...", "*  Resetting Drops to Zero...",
                               "!  Dropping Security of: Stranger", "!  Has Dropped 5 times",
                               kStep + "Using message file: " + secdown0,
                               kStep + "Posting Security Drop message to Stranger", kStep + "Message #5 Saved...",
                               report, kStep + "Message #6 Saved...", "*  Resetting Drops to Zero..."});
    EXPECT_EQ(run.output.find("Under User"), std::string::npos);
    EXPECT_EQ(run.output.find("No Excessive Drops"), std::string::npos);
    // The stranger is in no index: nothing modified, no language looked up.
    const size_t stranger = run.output.find("Security of: Stranger");
    // The search starts at Stranger's heading because the earlier callers did produce these lines.
    // Stranger is the last entry in kDrops, so the rest of the output belongs to that caller.
    EXPECT_EQ(run.output.find("Security Modified", stranger), std::string::npos);
    EXPECT_EQ(run.output.find("Getting user language", stranger), std::string::npos);

    const std::string log = board.Read("zemot/ZEMOT.LOG");
    std::string entries;
    // Takes the text between " : " and the line end, leaving out whatever precedes it on the line.
    // The entries are then joined with bars, so two lines ending in " : A" and " : B" give "A|B|"
    // and a single search proves that entries follow each other directly.
    const std::regex entry(" : ([^\r]*)\r\n");
    for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it)
        entries += it->str(1) + "|";
    EXPECT_NE(entries.find("Drop Scan Initiated|Security Drop: Over User - Drops: 4|"
                           "Posted Security Drop message to Over User|Used Msg File: " + secdown2 +
                           "|Message Saved OK!|Security Drop Report to Sysop|Report Destination: Message Base|"
                           "Message Saved OK!|Security Drop: Gone - Drops: 9|"),
              std::string::npos)
        << entries;

    // The untreated counts 2 and 3 survive, the treated ones become 0, and the reset leaves Gone's
    // deleted flag set.
    EXPECT_EQ(ReadUsr(board), (std::vector<UsrEntry>{{"Under User", 2}, {"At User", 3}, {"Over User", 0},
                                                     {"Gone", 0, true}, {"Stranger", 0}}));
    const std::string usersAfter = board.Read("msgbase/USERS.BBS");
    // The users start at level 100. Under User and At User keep it, while the two callers over the
    // limit who have a user record end at DROPSEC, 10.
    EXPECT_EQ(SecurityOf(usersAfter, 0), 100u);
    EXPECT_EQ(SecurityOf(usersAfter, 1), 100u);
    EXPECT_EQ(SecurityOf(usersAfter, 2), 10u);
    EXPECT_EQ(SecurityOf(usersAfter, 3), 10u);  // found by the handle
    ASSERT_EQ(usersAfter.size(), usersBefore.size());

    const std::vector<HudsonMessage> messages = ReadHudsonMessages(board.Path("msgbase"));
    // Three treated callers with two messages each. Even indexes hold the notices on board 1, odd
    // ones the reports on board 2, which the loop below relies on.
    ASSERT_EQ(messages.size(), 6u);
    const char* recipients[] = {"Over User", "Sysop Person", "Gone", "Sysop Person", "Stranger", "Sysop Person"};
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].to, recipients[i]);
        EXPECT_EQ(messages[i].board, i % 2 == 0 ? 1u : 2u);
        EXPECT_EQ(messages[i].from, i % 2 == 0 ? "Sysop Person" : "ZEMOT 1.05");
        EXPECT_EQ(messages[i].subject, i % 2 == 0 ? "Your System Access" : "User Security Modification");
    }
    // @F gives the first name, "Over" from "Over User", and the template's CR LF line ends are
    // stored as a single CR.
    EXPECT_NE(messages[0].text.find("\rLieber Over,\r4 Abbrueche.\r"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[1].text.find("\rTo Sysop Person: Over User dropped 4 times; security now 10.\r"),
              std::string::npos)
        << messages[1].text;
    // No first name is filled in for a caller without a user record, so "Dear @F," becomes "Dear
    // ,". The notice still names level 10, although there was no record to lower.
    EXPECT_NE(messages[4].text.find("\rDear ,\ryour access is now 10 after 5 drops (limit 3).\r"), std::string::npos)
        << messages[4].text;
}

TEST(ExcessiveDropScan, NoExcessiveDrops) {
    // With file false ZEMOT.USR is removed before the run; otherwise it is written from drops,
    // which may be empty.
    struct Case {
        const char* what;
        bool file;
        std::vector<UsrEntry> drops;
        std::vector<std::string> config;
    };
    // The limit is exclusive. Over User with 3 drops against MAXDROPS=3 is left alone, and so is a
    // count of 0 when the limit is 0.
    const Case cases[] = {
        {"a file with the header only", true, {}, {}},
        {"no file yet", false, {}, {}},
        {"nobody over the limit", true, {{"Over User", 3}, {"At User", 1, true}}, {}},
        {"no limit configured, no drops", true, {{"Over User", 0}}, {"MAXDROPS=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutScanBoard(board, c.config);
        // Either branch has to undo the kDrops file laid out above, which would put three callers
        // over the limit.
        if (c.file) board.Write("zemot/ZEMOT.USR", UsrFile(c.drops));
        else fs::remove(board.Path("zemot/ZEMOT.USR"));
        const std::string usersBefore = board.Read("msgbase/USERS.BBS");
        RunResult run = board.Run({"/SCAN"});
        EXPECT_EQ(run.exitCode, 0);
        ExpectShownInOrder(run.output, {kStep + "No Excessive Drops..."});
        // The number is left off because the cases run with different limits, 3 and 0.
        EXPECT_NE(run.output.find(Shown(kStep + "Scanning for Excessive Drops: > ")), std::string::npos);
        // Compares two truth values: the creation line must appear when the file was missing and
        // must be absent when it was there.
        EXPECT_EQ(run.output.find("Creating New ZEMOT User File") != std::string::npos, !c.file);
        EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(" : No Excessive Drops\r\n"), std::string::npos);
        // Holds for the missing file too: its drops are empty, so the scan must have created a
        // file with just the 39-byte header.
        EXPECT_EQ(board.Read("zemot/ZEMOT.USR"), UsrFile(c.drops));
        EXPECT_EQ(board.Read("msgbase/USERS.BBS"), usersBefore);
        // With nothing to post, the scan must not even create a message base.
        EXPECT_FALSE(board.Exists("msgbase/MSGHDR.BBS"));
    }
}

// A limit of 0 does not switch the scan off. The same strict comparison applies, so one drop is
// already too many and zero drops are not.
TEST(ExcessiveDropScan, WithoutALimitEveryCallerWithADropIsTreated) {
    Board board;
    LayOutScanBoard(board, {"MAXDROPS=0"});
    board.Write("zemot/ZEMOT.USR", UsrFile({{"Under User", 0}, {"At User", 1}}));
    RunResult run = board.Run({"/SCAN"});
    ExpectShownInOrder(run.output, {kStep + "Scanning for Excessive Drops: > 0", "!  Dropping Security of: At User",
                               "!  Has Dropped 1 times", "*  Resetting Drops to Zero..."});
    EXPECT_EQ(run.output.find("Under User"), std::string::npos);
    EXPECT_EQ(ReadUsr(board), (std::vector<UsrEntry>{{"Under User", 0}, {"At User", 0}}));
}

TEST(ExcessiveDropScan, FailurePaths) {
    // One way to damage the board and what must be left afterwards. The texts may contain "HOME/",
    // because the table is built before any board exists and its real path is not known yet.
    struct Case {
        const char* what;
        std::function<void(Board&)> alter;
        std::vector<std::string> shown;
        std::vector<std::string> logged;
        std::vector<UsrEntry> after;  // ZEMOT.USR afterwards
        // Compared only while USERS.BBS exists, so the 0 given for the case that removes that file
        // is never checked.
        unsigned overUserSecurity;
        size_t messages;
    };
    // Expected where the run ends during the first treated caller: no count has been reset by
    // then, not even that of a caller whose security was already lowered.
    const std::vector<UsrEntry> untouched = kDrops;
    const std::vector<UsrEntry> allReset{{"Under User", 2}, {"At User", 3}, {"Over User", 0}, {"Gone", 0, true},
                                         {"Stranger", 0}};
    // The message counts follow from three treated callers. A run that ends before the first
    // notice is saved leaves 0, the missing index still gives 3 notices and 3 reports, and the
    // missing DROP.RPT leaves the 3 notices, which is why Gone's notice becomes message #2 there.
    const Case cases[] = {
        {"no notice template: the run ends before the first report",
         [](Board& b) {
             // Both templates have to go. Over User's language is 2, yet the expected error names
             // SECDOWN.0, the file used when the one for the language is missing.
             fs::remove(b.Path("zemot/SECDOWN.0"));
             fs::remove(b.Path("zemot/SECDOWN.2"));
         },
         {"*  Security Modified!", kStep + "Getting user language number...", "!  Cannot locate HOME/SECDOWN.0"},
         {"Security Drop: Over User - Drops: 4", "Unable to find HOME/SECDOWN.0 used Default"},
         untouched, 10, 0},
        // The next scan could only post both again: the counts are reset.
        {"no user index: nothing modified, the notices and reports go out, the counts are reset",
         [](Board& b) { fs::remove(b.Path("msgbase/USERSIDX.BBS")); },
         {"!  Dropping Security of: Over User", "!  Error opening User Index - No Modification",
          kStep + "Using message file: HOME/SECDOWN.0", kStep + "Message #1 Saved...", kStep + "Message #2 Saved...",
          "*  Resetting Drops to Zero...", "!  Dropping Security of: Gone"},
         {"Error opening User Index - No Modification"},
         allReset, 100, 6},
        {"no USERS.BBS: reported, then the notice has no language and ends the run",
         [](Board& b) { fs::remove(b.Path("msgbase/USERS.BBS")); },
         {"! Error opening C:\\MSGBASE\\USERS.BBS", "! Unable to Modify Security",
          kStep + "Getting user language number...", "!  Unable to get language number for message file..."},
         {"Unable to modify security", "Error: Opening C:\\MSGBASE\\USERS.BBS at DU60",
          "ERROR Unable to get language number for message file.. SM45"},
         untouched, 0, 0},
        {"a missing DROP.RPT: no report, the scan goes on",
         [](Board& b) { fs::remove(b.Path("zemot/DROP.RPT")); },
         {kStep + "Message #1 Saved...", kStep + "Sending Security Report to: Sysop Person (#2 -> C:\\MSGBASE)",
          "*  Resetting Drops to Zero...", kStep + "Message #2 Saved..."},
         {},
         allReset, 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        LayOutScanBoard(board);
        // Must come after the layout, which would otherwise write the removed files again, and
        // before the run.
        c.alter(board);
        RunResult run = board.Run({"/SCAN"});
        // The exit code stays 0 even in the cases where the run ends early, so a failure shows in
        // the output and the log but not in the status.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Replaces the first "HOME/", five characters, with this board's directory; a text without
        // it passes through unchanged.
        auto withHome = [&](std::string text) {
            const size_t at = text.find("HOME/");
            if (at != std::string::npos) text.replace(at, 5, Upper(board.home) + "/");
            return text;
        };
        std::vector<std::string> shown;
        for (const std::string& line : c.shown) shown.push_back(withHome(line));
        ExpectShownInOrder(run.output, shown);
        const std::string log = board.Read("zemot/ZEMOT.LOG");
        // The leading " : " and the line end make the whole entry match, so a longer entry that
        // merely contains the expected text does not count.
        for (const std::string& entry : c.logged)
            EXPECT_NE(log.find(" : " + withHome(entry) + "\r\n"), std::string::npos) << entry << "\n" << log;
        EXPECT_EQ(ReadUsr(board), c.after);
        if (board.Exists("msgbase/USERS.BBS")) {
            EXPECT_EQ(SecurityOf(board.Read("msgbase/USERS.BBS"), 2), c.overUserSecurity);
        }
        EXPECT_EQ(ReadHudsonMessages(board.Path("msgbase")).size(), c.messages);
    }
}

// A notice or a report that is not saved leaves the caller's count as it
// was, the security lowered: the next scan treats the caller again, and
// resets the count once both are saved. (A security change that failed
// keeps no count: FailurePaths.)
TEST(ExcessiveDropScan, ACountStaysUntilTheNoticeAndTheReportAreSaved) {
    // Each case breaks one of the two message bases and leaves the other working, so the notice
    // and the report are each shown to hold back the reset on their own.
    struct Case {
        const char* what;
        std::string broken;  // a configuration line that makes the posting fail
        const char* failed;  // the recipient of the messages that cannot be saved
    };
    const Case cases[] = {
        {"the notices' base cannot be opened", "USERBASETYPE=J", "Over User"},
        {"the reports' base cannot be opened", "SYSOPBASETYPE=J", "Sysop Person"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        // The broken line turns one base into type J while its path stays C:\MSGBASE, where no
        // such base has been laid out, so opening it fails for each treated caller.
        LayOutScanBoard(board, {c.broken});
        RunResult run = board.Run({"/SCAN"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectShownInOrder(run.output, {"!  Dropping Security of: Over User", "*  Security Modified!",
                                        "!  Unable to open msg base: JC:\\MSGBASE", "!  Dropping Security of: Gone",
                                        "!  Unable to open msg base: JC:\\MSGBASE", "!  Dropping Security of: Stranger",
                                        "!  Unable to open msg base: JC:\\MSGBASE"});
        EXPECT_EQ(run.output.find("Resetting Drops"), std::string::npos) << run.output;
        // The level is already lowered to 10 while the counts are still those of kDrops. This
        // half-done state is what the second scan starts from.
        EXPECT_EQ(ReadUsr(board), kDrops);
        EXPECT_EQ(SecurityOf(board.Read("msgbase/USERS.BBS"), 2), 10u);
        std::vector<HudsonMessage> messages = ReadHudsonMessages(board.Path("msgbase"));
        // Of the six messages a full scan would save, the three for the working base are there and
        // the three for the broken one are missing.
        EXPECT_EQ(messages.size(), 3u);
        for (const HudsonMessage& message : messages) EXPECT_NE(message.to, c.failed);

        // The second run needs a complete configuration without the broken line. ScanConfig has no
        // USERFILE line, so it is put in front here.
        std::vector<std::string> config{"USERFILE=C:\\MSGBASE\\USERS.BBS"};
        for (const std::string& line : ScanConfig()) config.push_back(line);
        board.WriteConfig(config);
        run = board.Run({"/SCAN"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // No "Security Modified!" is expected this time: the first scan left Over User at 10,
        // which is not above DROPSEC.
        ExpectShownInOrder(run.output, {"!  Dropping Security of: Over User", "!  Has Dropped 4 times",
                                        "*  Resetting Drops to Zero...", "!  Dropping Security of: Stranger",
                                        "*  Resetting Drops to Zero..."});
        EXPECT_EQ(ReadUsr(board), (std::vector<UsrEntry>{{"Under User", 2}, {"At User", 3}, {"Over User", 0},
                                                         {"Gone", 0, true}, {"Stranger", 0}}));
        // The 3 messages saved by the first scan plus 6 from the second. The half that had
        // succeeded is posted again, because the count records only that the caller is not
        // finished.
        EXPECT_EQ(ReadHudsonMessages(board.Path("msgbase")).size(), 9u);
    }
}

// The scan only lowers: a caller already at or below DROPSEC, and the sysop,
// keep their levels; their notices, the reports and the resets go on.
TEST(ExcessiveDropScan, OnlyLowersAndNeverTheSysop) {
    Board board;
    LayOutScanBoard(board);
    // The fourth value is the security level: 5 is already under DROPSEC, 255 belongs to the name
    // set as SYSOPNAME, and 100 is the ordinary case that must still be lowered.
    board.WriteUsers({{"Low User", "", 0, 5}, {"Sysop Person", "", 0, 255}, {"Over User", "", 0, 100}}, "msgbase",
                     "msgbase/USERS.BBS");
    // All three are well over the limit of 3, so any difference in treatment comes from the level
    // or the name and not from the count.
    board.Write("zemot/ZEMOT.USR", UsrFile({{"Low User", 9}, {"Sysop Person", 9}, {"Over User", 9}}));
    RunResult run = board.Run({"/SCAN"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Messages #2, #4 and #6 are the reports, the second of each caller's pair. Their numbers show
    // that the callers whose level was kept got both messages.
    ExpectShownInOrder(run.output,
                       {"!  Dropping Security of: Low User", "?  Security Not Modified: Level 5 Not Above 10",
                        kStep + "Posting Security Drop message to Low User", kStep + "Message #2 Saved...",
                        "*  Resetting Drops to Zero...", "!  Dropping Security of: Sysop Person",
                        "?  Security Not Modified: Sysop's Account", kStep + "Message #4 Saved...",
                        "*  Resetting Drops to Zero...", "!  Dropping Security of: Over User", "*  Security Modified!",
                        kStep + "Message #6 Saved...", "*  Resetting Drops to Zero..."});
    const std::string users = board.Read("msgbase/USERS.BBS");
    EXPECT_EQ(SecurityOf(users, 0), 5u);
    // 255 is above 10, so the level alone would have been lowered; the name is what protects it.
    EXPECT_EQ(SecurityOf(users, 1), 255u);
    EXPECT_EQ(SecurityOf(users, 2), 10u);
    EXPECT_EQ(ReadUsr(board), (std::vector<UsrEntry>{{"Low User", 0}, {"Sysop Person", 0}, {"Over User", 0}}));
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    for (const char* entry : {"Security not modified: level 5 not above 10", "Security not modified: sysop's account"})
        EXPECT_NE(log.find(std::string(" : ") + entry + "\r\n"), std::string::npos) << entry << "\n" << log;
}

// With the users' notices in a JAM base, USERMSGBASE names that base and holds
// no index: the scan reads the board's own, as the normal run does.
TEST(ExcessiveDropScan, AJamUsersBaseLowersThroughTheBoardsIndex) {
    Board board;
    LayOutScanBoard(board, {"USERBASETYPE=J", "USERMSGBASE=C:\\JAM\\USERS"});
    fs::create_directories(board.Path("JAM"));
    // The base has to exist beforehand, since a JAM base that cannot be opened would stop the
    // notices and with them the resets.
    WriteEmptyJamBase(board.Path("JAM/USERS"), 1);
    RunResult run = board.Run({"/SCAN"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // This error would appear if the scan looked for the user index beside the JAM base instead of
    // in msgbase.
    EXPECT_EQ(run.output.find("Error opening User Index"), std::string::npos) << run.output;
    ExpectShownInOrder(run.output, {"!  Dropping Security of: Over User", "*  Security Modified!",
                                    "*  Resetting Drops to Zero...", "!  Dropping Security of: Gone",
                                    "*  Security Modified!", "*  Resetting Drops to Zero..."});
    const std::string users = board.Read("msgbase/USERS.BBS");
    EXPECT_EQ(SecurityOf(users, 2), 10u);
    EXPECT_EQ(SecurityOf(users, 3), 10u);  // found by the handle
    EXPECT_EQ(SecurityOf(users, 0), 100u);
    EXPECT_EQ(ReadUsr(board), (std::vector<UsrEntry>{{"Under User", 2}, {"At User", 3}, {"Over User", 0},
                                                     {"Gone", 0, true}, {"Stranger", 0}}));
    // The messages split by kind: three notices in the JAM base, three reports in the Hudson base,
    // whose configuration is unchanged.
    EXPECT_EQ(ReadJamBase(board.Path("JAM/USERS")).messages.size(), 3u);
    EXPECT_EQ(ReadHudsonMessages(board.Path("msgbase")).size(), 3u);
}

TEST(ExcessiveDropScan, AUserDropFileThatCannotBeOpened) {
    Board board;
    LayOutScanBoard(board);
    // Linux refuses to open a file for writing while it is being executed. Unlike permission bits,
    // this also holds when the tests run as root.
    RunningProgramFile busy(board.Path("zemot/ZEMOT.USR"));
    ASSERT_TRUE(busy.Running());
    RunResult run = board.Run({"/SCAN"});
    EXPECT_EQ(run.exitCode, 0);
    ExpectShownInOrder(run.output, {kStep + "Scanning for Excessive Drops: > 3", "!  Error opening ZEMOT.USR file!",
                               "?  Error: 5 at DU79   CANNOT SCAN USER FILE!"});
    // An unreadable drop file must not be reported as a board without excessive drops.
    EXPECT_EQ(run.output.find("No Excessive Drops"), std::string::npos);
    const std::string log = board.Read("zemot/ZEMOT.LOG");
    EXPECT_NE(log.find(" : Error opening ZEMOT.USR file!\r\n"), std::string::npos);
    EXPECT_NE(log.find(" : Error: 5 at DU79\r\n"), std::string::npos);
}

// A board's USERS.BBS of 1000 users, every byte of it random: after the scan
// it differs only in the security words of the callers it treated, and the
// program never wrote anything to it but those two bytes each.
TEST(ExcessiveDropScan, OnlyTheSecurityWordsOfUsersBbsAreWritten) {
    Board board;
    std::vector<BoardUser> users;
    for (int i = 0; i < 1000; ++i) users.push_back({"User " + std::to_string(i), "", 0});
    LayOutScanBoard(board);
    board.WriteUsers(users, "msgbase", "msgbase/USERS.BBS");
    std::string records = board.Read("msgbase/USERS.BBS");
    // The fixed seed gives the same bytes on each run. Another seed could give a treated caller a
    // level of 10 or less, which the scan leaves unwritten, and the number of writes expected
    // below would no longer fit.
    std::mt19937 random(1996);
    // This overwrites the names in USERS.BBS too, so the callers can be found only through the
    // index that WriteUsers made. The records must therefore be randomized after that call.
    for (char& byte : records) byte = static_cast<char>(random() & 0xFF);
    for (size_t position = 0; position < 1000; ++position) records[position * 1016 + 915] = 0;  // language 0
    board.Write("msgbase/USERS.BBS", records);
    // Includes the last record, 999, where a wrong offset would run past the end of the file.
    const std::vector<size_t> treated{3, 500, 999};
    // User 1 stays under the limit of 3 and serves as the control: neither the count nor the user
    // record may change.
    std::vector<UsrEntry> drops{{"User 1", 2}};
    for (size_t position : treated) drops.push_back({"User " + std::to_string(position), 7});
    board.Write("zemot/ZEMOT.USR", UsrFile(drops));

    const std::string users_bbs = board.Path("msgbase/USERS.BBS");
    const std::string trace = board.root + "/strace.out";
    // Without strace the program still runs and the file contents are still compared; only the
    // check of the single writes is skipped.
    const bool strace = std::system("command -v strace >/dev/null 2>&1") == 0;
    // The leak checker of a sanitized build cannot run under a tracer.
    std::string command = "cd '" + board.work + "' && env -i PATH=/usr/bin:/bin ASAN_OPTIONS=detect_leaks=0";
    // The pairs are passed to env in single quotes, so paths with spaces work, but a value must
    // not contain a single quote itself.
    for (const auto& [key, value] : board.environment) command += " '" + key + "=" + value + "'";
    // The trace follows child processes and is limited to write calls on USERS.BBS, so output to
    // the log or the message base does not appear in it.
    if (strace) command += " strace -f -qq -o '" + trace + "' -e trace=write,pwrite64,writev,pwritev,pwritev2 -P '" +
                           users_bbs + "'";
    command += " '" ZEMOT_BINARY "' /SCAN >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::string expected = records;
    for (size_t position : treated) {
        // Level 10 as a word, low byte first. For position 500 these are bytes 508450 and 508451.
        expected[position * 1016 + 450] = 10;
        expected[position * 1016 + 451] = 0;
    }
    const std::string after = board.Read("msgbase/USERS.BBS");
    ASSERT_EQ(after.size(), expected.size());
    // Compared as a plain truth value, since EXPECT_EQ would print both strings, about a million
    // bytes each, on a mismatch.
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(ReadUsr(board)[0].drops, 2u);
    if (!strace) GTEST_SKIP() << "strace is not installed: the writes themselves were not traced";
    std::ifstream in(trace);
    std::string line;
    std::vector<std::string> writes;
    while (std::getline(in, line))
        if (line.find("write") != std::string::npos) writes.push_back(line);
    // One write for each treated caller: a second pass over a record, or a write for an untreated
    // one, would raise the number.
    ASSERT_EQ(writes.size(), treated.size());
    // Matches a length argument of 2, an optional file offset and a result of 2. For position 3 a
    // positioned write would end in ", 2, 3498) = 2", as 3 * 1016 + 450 = 3498.
    const std::regex twoBytes(", 2(, \\d+)?\\) += 2$");
    for (const std::string& write : writes) EXPECT_TRUE(std::regex_search(write, twoBytes)) << write;
}

// The scan waits for the message base while it posts; meanwhile other nodes
// count drops in ZEMOT.USR without waiting for the scan, and every drop they
// count stays counted, for the treated caller as for every other.
TEST(ExcessiveDropScan, NodesCountDropsWhileTheScanPosts) {
    constexpr int kNodes = 6;
    Board board;
    std::vector<BoardUser> users;
    std::vector<UsrEntry> drops;
    std::vector<DropRecord> notified;
    auto name = [](int task) { return "Caller " + std::to_string(task); };
    for (int task = 1; task <= kNodes; ++task) {
        users.push_back({name(task), ""});
        drops.push_back({name(task), task <= 2 ? 9u : 1u});  // callers 1 and 2 are over the limit
        notified.push_back({name(task), "", 1});
    }
    LayOutNormalBoard(board, users, {},
                      {"USERBASETYPE=H", "USERBOARD=1", "USERMSGBASE=C:\\MSGBASE", "SYSOPBASETYPE=H",
                       "SYSOPMSGBOARD=2", "SYSOPMSGBASE=C:\\MSGBASE", "MAXDROPS=3", "DROPSEC=10"});
    board.Write("zemot/ZEMOT.USR", UsrFile(drops));
    board.Write("zemot/SECDOWN.0", "Your access changed.\r\n");
    board.Write("zemot/DROP.RPT", "@U lowered.\r\n");
    // Every caller was notified since the last zap: the nodes only count.
    board.Write("zemot/ZEMOT.DAT", DropDataBytes(notified));
    // Each node finds one call by its own caller that ended in a lost carrier, so each run adds
    // exactly one drop.
    for (int task = 1; task <= kNodes; ++task) WriteNodeLog(board, task, NormalCall(name(task), {"Lost carrier"}));
    // The base must exist before the scan starts, because the lock below is taken on its
    // MSGINFO.BBS.
    WriteEmptyHudsonBase(board.Path("msgbase"));

    // Another program of the board holds the base's lock.
    const int info = open(board.Path("msgbase/MSGINFO.BBS").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(info, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 406;
    lock.l_len = 1;
    // Fails at once instead of waiting if the byte is already locked. The zeroed structure matters
    // as well, since these locks require l_pid to be 0.
    ASSERT_EQ(fcntl(info, F_OFD_SETLK, &lock), 0);

    std::vector<std::string> envText;
    for (const auto& [key, value] : board.environment) envText.push_back(key + "=" + value);
    envText.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    // The pointers are taken after the last string is added, because growing envText could move
    // the strings. It must also outlive the spawn call, as envp merely points into it.
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string scanOutput = board.root + "/scan.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output goes to a file so that the test can read it while the scan is still running;
    // standard error is joined to it by the next action.
    posix_spawn_file_actions_addopen(&actions, 1, scanOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string binary = ZEMOT_BINARY, scan = "/SCAN";
    char* argv[] = {binary.data(), scan.data(), nullptr};
    pid_t scanner = 0;
    // The scan is started without waiting for it, since it cannot finish until this test releases
    // the lock. posix_spawn returns an error number directly, so 0 is the success value.
    ASSERT_EQ(posix_spawn(&scanner, ZEMOT_BINARY, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    bool waiting = false;
    // Polls for up to 500 * 10 ms, about five seconds. The line about posting to Caller 1 proves
    // that the count was read and that the scan has reached the locked base.
    for (int i = 0; i < 500 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waiting = board.Read("scan.out").find("Posting Security Drop message to Caller 1") != std::string::npos;
    }
    ASSERT_TRUE(waiting) << board.Read("scan.out");

    // The scan now waits for the base: the nodes count their drops at once.
    std::vector<int> tasks;
    for (int task = 1; task <= kNodes; ++task) tasks.push_back(task);
    const auto started = std::chrono::steady_clock::now();
    for (const RunResult& result : RunNodesAtOnce(board, tasks)) EXPECT_EQ(result.exitCode, 0) << result.output;
    // The lock is still held here, so nodes that waited for the scan or for the base could not
    // finish in time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Closing the only descriptor releases the lock. It must happen before waitpid, or the scan
    // and this test would wait for each other.
    close(info);  // the base is free again
    int status = 0;
    waitpid(scanner, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << board.Read("scan.out");

    // The treated callers' drops came after the scan had read their counts:
    // each record was read again before its reset, and the drop is kept.
    std::vector<UsrEntry> expected;
    // The reset takes off the drops that were treated: 9 + 1 - 9 = 1 for callers 1 and 2, where
    // writing a plain zero would lose the new drop. The others go from 1 to 2.
    for (int task = 1; task <= kNodes; ++task) expected.push_back({name(task), task <= 2 ? 1u : 2u});
    EXPECT_EQ(ReadUsr(board), expected) << board.Read("scan.out");
    // Caller 2 is reported with 9 drops although the nodes had raised the count to 10 by then, so
    // the scan had collected the callers and their counts before it posted the first notice.
    ExpectShownInOrder(board.Read("scan.out"), {"!  Dropping Security of: Caller 1", "!  Has Dropped 9 times",
                                           "!  Dropping Security of: Caller 2", "!  Has Dropped 9 times"});
}

}  // namespace
