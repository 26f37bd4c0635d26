/*
 * Runs the log scan over small made-up board logs and checks what it leaves in the shared
 * callRecord and prints on the console. The scan reads from the end of the log back to the start
 * of the last call, so the expected values depend on which line is met first. Each test sets the
 * global settings it needs, then calls Scan, which writes the log, clears the record and captures
 * the output. Two further tests call the name check and the hang-up matching directly, and reset
 * the run state around themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/log_scan.h"
#include "runtime/configuration.h"
#include "runtime/run_state.h"
#include "support/board_logs.h"
#include "support/board_test.h"
#include "support/captured_stdout.h"

namespace {

// Holds a copy of the global callRecord, so a result stays valid when the next scan overwrites the
// global.
struct Scanned {
    CallRecord call;
    std::string output;
};

// Scans `lines` as the board's log in-process, with the users' index of the
// fixture, and returns what the scan found.
class LogScan : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        hostConfig.boardLogPath = board.Path("ra/RA1.LOG");
        hostConfig.userIndexDir = board.Path("msgbase");
        board.WriteUsers({{"John Doe", "JD"}, {"Xavier Cugat", ""}, {"\x90LODIE BLANC", ""}}, "msgbase",
                         "msgbase/USERS.BBS");
    }

    Scanned Scan(const std::string& bytes) {
        board.Write("ra/RA1.LOG", bytes);
        // ScanLog reports through this global; a fresh record keeps the flags and names of an
        // earlier scan out of this one.
        callRecord = CallRecord{};
        StartCapturingStdout();
        ScanLog();
        Scanned scanned{callRecord, CapturedStdout()};
        return scanned;
    }
    Scanned Scan(const std::vector<std::string>& lines) { return Scan(JoinCrLf(lines)); }
};

const std::string kSeparator = LogSeparator("Sat 27 Jan 96, RemoteAccess 2.50");

}  // namespace

TEST_F(LogScan, LastCallOfANormalLog) {
    Scanned s = Scan({kSeparator, LogLine("10:00:05", "John Doe on-line at 2400 bps"),
                      LogLine("10:01:00", "Lost carrier")});
    // Three lines count as four: read from the end, the empty piece behind the last CR LF is the
    // first line.
    EXPECT_EQ(s.call.linesRead, 4);
    // The blank before "on-line" stays part of the caller's name, here and in the printed line.
    EXPECT_EQ(s.call.callerName, "John Doe ");
    EXPECT_EQ(s.call.dropTime, "10:01:00");
    EXPECT_EQ(s.call.dropDate, "Sat 27 Jan 96");
    EXPECT_TRUE(s.call.dropped);
    EXPECT_FALSE(s.call.incomplete);
    EXPECT_TRUE(s.call.validUser);
    EXPECT_NE(s.output.find(Shown("\xFE  User => John Doe \n")), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("!  Caller dropped carrier....\n"), std::string::npos);

    // No log-on line: nobody to act on.
    s = Scan({kSeparator, LogLine("10:00:01", "Connect 2400"), LogLine("10:01:00", "Lost carrier")});
    EXPECT_EQ(s.call.linesRead, 4);
    EXPECT_EQ(s.call.callerName, "Incomplete Connection!");
    EXPECT_TRUE(s.call.incomplete);
    EXPECT_TRUE(s.call.dropped);
    EXPECT_FALSE(s.call.validUser);
}

TEST_F(LogScan, BadAndIncompleteNames) {
    struct Case {
        const char* name;
        std::vector<std::string> config;
        bool incomplete;
    };
    const Case cases[] = {
        {"2Pac", {}, true},          {"_Under", {}, true}, {"{Brace", {}, true},
        {"Xavier Cugat", {}, false}, {"Xavier Cugat", {"BADNAMEMASK=X"}, true},
        {"\x90lodie Blanc", {}, false},  // an accented capital of code page 437
        {"\x90lodie Blanc", {"BADNAMEMASK=\x90"}, true},
        // One column too far left: the cut name begins with the blank.
        {"John Doe", {"COPYCOLUMN=12"}, true},
    };
    for (const Case& c : cases) {
        // The defaults come back for each case, so a mask or column configured by one case cannot
        // decide the next.
        settings = Settings{};
        ApplyConfigurationText(JoinCrLf(c.config));
        Scanned s = Scan({kSeparator, LogLine("10:00:05", std::string(c.name) + " on-line at 2400 bps"),
                          LogLine("10:01:00", "Lost carrier")});
        EXPECT_EQ(s.call.incomplete, c.incomplete) << c.name;
        if (c.incomplete) {
            EXPECT_EQ(s.call.callerName, "Incomplete Connection!") << c.name;
            // Xavier Cugat and the accented name are both in the fixture's index, so for them
            // false shows that the mask stopped the look-up, not that the user is unknown.
            EXPECT_FALSE(s.call.validUser) << c.name << ": no index lookup";
        } else {
            EXPECT_TRUE(s.call.validUser) << c.name;
        }
    }
    // The last case left COPYCOLUMN=12 in the settings; the empty name has to be cut at the
    // default column.
    settings = Settings{};
    Scanned s = Scan({kSeparator, LogLine("10:00:01", " on-line at 2400 bps"), LogLine("10:01:00", "Lost carrier")});
    EXPECT_TRUE(s.call.incomplete) << "an empty name";
}

TEST_F(LogScan, NoDropCancelsOnlyALostCarrierLaterInTheFile) {
    // The blank entry must match nothing, and the second is used without its trailing blanks, as
    // the printed text below shows.
    settings.noDrop = {"  ", "Sysop hung up  "};
    struct Case {
        const char* name;
        std::vector<std::string> events;
        bool dropped;
    };
    // Events stand in file order but are met from the last to the first. With the hang-up before
    // the drop, the lost carrier is seen first and then cancelled; with the hang-up after it,
    // there is nothing to cancel yet, and the lost carrier met next still counts. The hang-up is
    // printed either way.
    const Case cases[] = {
        {"hangup before the drop", {"Sysop hung up", "Lost carrier"}, false},
        {"hangup after the drop", {"Lost carrier", "Sysop hung up"}, true},
        {"both on one line", {"Lost carrier - Sysop hung up"}, false},
        {"only the first hangup met counts", {"Lost carrier", "Sysop hung up", "Sysop hung up"}, true},
    };
    for (const Case& c : cases) {
        Scanned s = Scan(NormalCall("John Doe", c.events));
        EXPECT_EQ(s.call.dropped, c.dropped) << c.name;
        EXPECT_NE(s.output.find("*  Sysop Authorized hangup : Sysop hung up\n"), std::string::npos) << c.name;
    }
}

TEST_F(LogScan, TheCallerIsTheLastLogOnOfTheCall) {
    // The scan does not stop at John Doe's log-on. It goes on to the separator, so the earlier
    // lost carrier replaces the time 10:01:00, and Mary Smith, who is not in the index, is looked
    // up and reported without becoming the caller.
    Scanned s = Scan({kSeparator, LogLine("10:00:01", "Mary Smith on-line at 2400 bps"),
                      LogLine("10:00:30", "Lost carrier"), LogLine("10:00:40", "John Doe on-line at 2400 bps"),
                      LogLine("10:01:00", "Lost carrier")});
    EXPECT_EQ(s.call.callerName, "John Doe ");
    EXPECT_EQ(s.call.dropTime, "10:00:30") << "the earliest lost carrier gives the time";
    EXPECT_NE(s.output.find(Shown("\xFE  Mary Smith  NOT IN USER FILE!\n")), std::string::npos) << s.output;

    // Behind an incomplete log-on, an earlier one names the caller unchecked.
    s = Scan({kSeparator, LogLine("10:00:01", "Mary Smith on-line at 2400 bps"),
              LogLine("10:00:40", "_x on-line at 2400 bps"), LogLine("10:01:00", "Lost carrier")});
    // The flag set by the bad name stays, even though an earlier line then supplies a name.
    EXPECT_TRUE(s.call.incomplete);
    EXPECT_EQ(s.call.callerName, "Mary Smith ");
    EXPECT_EQ(s.output.find("NOT IN USER FILE"), std::string::npos);
}

TEST_F(LogScan, OnlyTheLastCallIsRead) {
    std::vector<std::string> lines = NormalCall("Mary Smith", {"Lost carrier"});
    std::vector<std::string> last = NormalCall("John Doe", {"Read message area 1"});
    lines.insert(lines.end(), last.begin(), last.end());
    Scanned s = Scan(lines);
    // Mary Smith's lost carrier lies before John Doe's separator; reading it would set the flag.
    EXPECT_FALSE(s.call.dropped);
    EXPECT_EQ(s.call.callerName, "John Doe ");
    EXPECT_EQ(s.call.linesRead, last.size() + 1);

    // Without a separator the whole file is read.
    s = Scan({LogLine("09:00:00", "Lost carrier"), LogLine("09:00:01", "x"), LogLine("09:00:02", "y")});
    EXPECT_EQ(s.call.linesRead, 4);
    EXPECT_TRUE(s.call.dropped);

    // An empty file has no line at all, not even the empty piece counted behind a final CR LF.
    // Writing std::string() picks the overload that takes raw bytes.
    s = Scan(std::string());
    EXPECT_EQ(s.call.linesRead, 0);

    // A line of 300 characters keeps the end that holds the lost carrier.
    s = Scan({kSeparator, LogLine("10:00:00", std::string(276, '.') + "Lost carrier")});
    // The 300 characters are 12 for the time prefix, 276 dots and 12 for "Lost carrier".
    EXPECT_TRUE(s.call.dropped);
}

TEST_F(LogScan, ExpandedLayout) {
    settings.expandedLog = true;
    settings.copyColumn = 20;
    std::vector<std::string> lines = ExpandedCall("Mary Smith", {"Lost carrier"});
    std::vector<std::string> last = ExpandedCall("John Doe", {"Read message area 1", "Lost carrier"});
    lines.insert(lines.end(), last.begin(), last.end());
    Scanned s = Scan(lines);
    // Both calls lost the carrier, so this flag alone does not tell them apart; the caller's name
    // and the line count show that the earlier call was left unread.
    EXPECT_TRUE(s.call.dropped);
    EXPECT_EQ(s.call.callerName, "John Doe ");
    EXPECT_EQ(s.call.dropTime, "22:02:00");
    EXPECT_EQ(s.call.dropDate, "201226");
    EXPECT_EQ(s.call.linesRead, last.size() + 1) << "up to the empty line before the call";

    // Two CR LF pairs at the end: the second line read is empty, so the scan
    // stops at once.
    s = Scan(JoinCrLf(last) + "\r\n");
    EXPECT_EQ(s.call.linesRead, 2);
    EXPECT_FALSE(s.call.dropped);
    EXPECT_TRUE(s.call.incomplete);
}

TEST(BadName, FirstCharacterAndMask) {
    ResetRunState();
    struct Case { const char* name; const char* extraMask; bool bad; };
    // The accented cases mark the edges of the letter ranges: 80 to 9A and A0 to A5 pass, while
    // 9B, 9F and A6 just outside them fail. The mask is compared with case, so X stops "Xavier"
    // but not "xavier". Literals such as "\x9A" "ber" are split because a hex escape would swallow
    // the b.
    const Case cases[] = {
        {"John", "", false}, {"john", "", false}, {"Zed", "", false}, {"9lives", "", true}, {" John", "", true},
        {".dot", "", true}, {"[x", "", true}, {"}x", "", true}, {"Xavier", "X", true}, {"xavier", "X", false},
        // The accented letters of code page 437 are letters; its signs are not.
        {"\x8E" "rger", "", false}, {"\x90lodie", "", false}, {"\x82lise", "", false}, {"\x80" "a", "", false},
        {"\x9A" "ber", "", false}, {"\xA5" "o", "", false}, {"\xA0" "ngel", "", false}, {"\x9B" "x", "", true},
        {"\x9F" "x", "", true}, {"\xA6" "x", "", true}, {"\xE1" "x", "", true}, {"\x90lodie", "\x90", true},
    };
    for (const Case& c : cases) {
        settings.badNameMask = std::string("{}[]_.") + c.extraMask;
        EXPECT_EQ(IsBadName(c.name), c.bad) << c.name;
    }
    ResetRunState();
}

TEST(NoDrop, FirstConfiguredTextInTheLineWins) {
    ResetRunState();
    // The order of this list decides, not the place in the line: "hung up" wins although "Sysop"
    // stands further left. The empty entries have to be skipped, since an empty text is found in
    // every line, and the match is returned trimmed.
    settings.noDrop = {"", "  ", "hung up", " Sysop", "Sysop hung up"};
    EXPECT_EQ(MatchNoDrop("> 10:00:00  Sysop hung up"), "hung up");
    EXPECT_EQ(MatchNoDrop("> 10:00:00  Sysop chat"), "Sysop");
    EXPECT_EQ(MatchNoDrop("> 10:00:00  sysop chat"), std::nullopt) << "case counts";
    settings.noDrop.clear();
    EXPECT_EQ(MatchNoDrop("anything"), std::nullopt);
    ResetRunState();
}
