/*
 * Checks the message area that keeps each message in a numbered .msg file of its own, by reading
 * the stored bytes back. A test opens the area on a scratch directory, drafts a message between
 * BeginMessage and SaveMessage, and compares header fields at fixed offsets and the text from
 * offset 190. Other tests cover how the next number is picked, what happens when a name is taken
 * or the directory is gone, and that no work file stays behind. The number of a message is settled
 * only when it is saved, so it is read after SaveMessage.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "msgbase/fts_dir_area.h"
#include "support/board_fixture.h"
#include "support/message_draft.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// Reads a 16-bit value, low byte first. Without the casts to unsigned char, a byte such as 0xFA
// (net 250) could be negative where char is signed and would fill the high bits with ones.
uint16_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Two words, the low one first: bytes 78 56 34 12 give 0x12345678.
uint32_t Long(const std::string& bytes, size_t at) {
    return Word(bytes, at) | (static_cast<uint32_t>(Word(bytes, at + 2)) << 16);
}

// The text of a stored message: from offset 190 up to its closing 0 byte.
std::string TextOf(const std::string& bytes) {
    EXPECT_GE(bytes.size(), 191u);
    EXPECT_EQ(bytes.back(), '\0');
    // The EXPECT lines above report a short file but do not leave the function, so the length is
    // tested again: size - 191 would wrap around for a file with no room for the closing 0.
    return bytes.size() > 190 ? bytes.substr(190, bytes.size() - 191) : std::string();
}

// Members are built in this order and destroyed in reverse: directory needs board.root, and area
// is released while the board still exists.
class FtsDirAreaTest : public ::testing::Test {
protected:
    Board board;
    std::string directory = board.root + "/net";
    MessageAreaRef area;

    void SetUp() override { fs::create_directories(directory); }

    // The letter F picks this kind of area and the rest is its directory, which must exist
    // already. A failed ASSERT leaves only this helper, not the test that called it.
    void Open() { ASSERT_TRUE(OpenMessageArea(area, "F" + directory)); }

    // Saves one message and gives back its file's bytes.
    std::string Save(const std::function<void(MessageArea&)>& fill) {
        // The number has to be asked for after SaveMessage, because saving may move on to a higher
        // one when the first choice is taken.
        DraftOf(*area).BeginMessage();
        fill(*area);
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
        return board.Read("net/" + std::to_string(DraftOf(*area).GetMessageNumber()) + ".msg");
    }
};

TEST_F(FtsDirAreaTest, NetmailReportHasTheStoredMessageLayout) {
    Open();
    // Taken before the save, so that the stamp at offset 180 can be held between this moment and
    // the one after it.
    uint32_t before = PackedNow();
    std::string bytes = Save([](MessageArea& a) {
        DraftOf(a).SetMessageKind(kNetmailMessage);
        DraftOf(a).SetOrigAddress(FidoAddress{2, 250, 1, 0});
        DraftOf(a).SetDestAddress(FidoAddress{1, 100, 2, 3});
        DraftOf(a).WriteLine("\x01MSGID: 2:250/1 0badcafe");
        DraftOf(a).WriteLine("Drops since the last zap");
        DraftOf(a).SetFromName(std::string(40, 'F'));
        DraftOf(a).SetToName("The Sysop");
        DraftOf(a).SetSubject("Carrier drop report");
        DraftOf(a).SetPrivateAttr(true);
        DraftOf(a).SetDateText("01-05-96");
        DraftOf(a).SetTimeText("07:08:58");
        DraftOf(a).SetLocalAttr(true);
        DraftOf(a).SetFileAttachAttr(false);
        DraftOf(a).WriteKludge("\x01PID: ZEMOT 1.05");
    });
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 2u);
    EXPECT_EQ(EntriesOf(directory), (std::set<std::string>{"2.msg"}));
    ASSERT_GT(bytes.size(), 190u);
    // The 40 characters given are cut to 35, which leaves room for the closing 0 in the 36-byte
    // field.
    EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'F') + '\0');
    // The explicit length keeps the 0 byte in the expected string; without it the literal would
    // end before the 0.
    EXPECT_EQ(bytes.substr(36, 10), std::string("The Sysop\0", 10));
    EXPECT_EQ(bytes.substr(72, 20), std::string("Carrier drop report\0", 20));
    EXPECT_EQ(bytes.substr(144, 20), std::string("05 Jan 96  07:08:58\0", 20));
    EXPECT_EQ(Word(bytes, 164), 0);   // times read
    EXPECT_EQ(Word(bytes, 166), 2);   // destination node
    EXPECT_EQ(Word(bytes, 168), 1);   // origin node
    EXPECT_EQ(Word(bytes, 170), 0);   // cost
    EXPECT_EQ(Word(bytes, 172), 250); // origin net
    EXPECT_EQ(Word(bytes, 174), 100); // destination net
    // The time word is 7 * 2048 + 8 * 32 = 14592 = 0x3900, the date word (1996 - 1980) * 512 + 1 *
    // 32 + 5 = 8229 = 0x2025, both low byte first. The 58 seconds are kept in the text field at
    // 144 but left out here.
    EXPECT_EQ(bytes.substr(176, 4), std::string("\x00\x39\x25\x20", 4));  // 1996-01-05 07:08:00, time word first
    EXPECT_GE(Long(bytes, 180), before);
    EXPECT_LE(Long(bytes, 180), PackedNow());
    EXPECT_EQ(Word(bytes, 184), 0);
    EXPECT_EQ(Word(bytes, 186), 0x0101);  // private and local
    EXPECT_EQ(Word(bytes, 188), 0);
    // The point of the destination has no place in the header fields checked above and travels as
    // TOPT; the origin's point is 0, so there is no FMPT. INTL names the destination before the
    // origin.
    EXPECT_EQ(TextOf(bytes),
              "\x01TOPT 3\r\x01INTL 1:100/2 2:250/1\r\x01MSGID: 2:250/1 0badcafe\rDrops since the last zap\r"
              "\x01PID: ZEMOT 1.05\r");
}

TEST_F(FtsDirAreaTest, AttributeBits) {
    struct Case { const char* name; std::function<void(MessageArea&)> fill; uint16_t attributes; };
    const Case cases[] = {
        {"private", [](MessageArea& a) { DraftOf(a).SetPrivateAttr(true); }, 0x0001},
        {"crash", [](MessageArea& a) { DraftOf(a).SetCrashAttr(true); }, 0x0002},
        {"received", [](MessageArea& a) { DraftOf(a).SetReceivedAttr(true); }, 0x0004},
        {"sent", [](MessageArea& a) { DraftOf(a).SetSentAttr(true); }, 0x0008},
        {"file attach", [](MessageArea& a) { DraftOf(a).SetFileAttachAttr(true); }, 0x0010},
        {"kill sent", [](MessageArea& a) { DraftOf(a).SetKillSentAttr(true); }, 0x0080},
        {"local", [](MessageArea& a) { DraftOf(a).SetLocalAttr(true); }, 0x0100},
        {"file request", [](MessageArea& a) { DraftOf(a).SetFileRequestAttr(true); }, 0x0800},
        {"receipt request", [](MessageArea& a) { DraftOf(a).SetReceiptRequestAttr(true); }, 0x1000},
        {"is receipt", [](MessageArea& a) { DraftOf(a).SetIsReceiptAttr(true); }, 0x2000},
        {"audit request", [](MessageArea& a) { DraftOf(a).SetAuditRequestAttr(true); }, 0x4000},
        {"netmail kind sets none", [](MessageArea& a) { DraftOf(a).SetMessageKind(kNetmailMessage); }, 0},
        {"set then cleared", [](MessageArea& a) {
             DraftOf(a).SetLocalAttr(true);
             DraftOf(a).SetCrashAttr(true);
             // Clearing one bit must leave the others: only crash, 0x0002, remains.
             DraftOf(a).SetLocalAttr(false);
         }, 0x0002},
    };
    Open();
    // All cases are saved through one open area, so an attribute carried over from the message
    // before would show up in the next word.
    for (const Case& c : cases) {
        std::string bytes = Save(c.fill);
        EXPECT_EQ(Word(bytes, 186), c.attributes) << c.name;
    }
}

TEST_F(FtsDirAreaTest, AddressSettersWriteControlLinesOnlyForNetmail) {
    struct Case {
        const char* name;
        MessageKind kind;
        std::string before;  // text given before the addresses
        FidoAddress orig, dest;
        bool destFirst;
        std::string text;
    };
    // INTL appears even between two addresses of zone 2, and is left out when the origin has no
    // zone. The control lines go ahead of text already written, and in one fixed order whichever
    // address is set first. Text without a closing CR gets one; "abc\r" gets no second. "\x01"
    // stands apart from "FMPT" because F would be read as a further hex digit.
    const Case cases[] = {
        {"other zone, destination point", kNetmailMessage, "", {2, 250, 1, 0}, {1, 100, 2, 3}, false,
         "\x01TOPT 3\r\x01INTL 1:100/2 2:250/1\r"},
        {"local kind writes none", kLocalMessage, "", {2, 250, 1, 0}, {1, 100, 2, 3}, false, ""},
        {"both points", kNetmailMessage, "", {2, 250, 1, 5}, {2, 250, 3, 7}, false,
         "\x01" "FMPT 5\r\x01TOPT 7\r\x01INTL 2:250/3 2:250/1\r"},
        {"destination set first", kNetmailMessage, "", {2, 250, 1, 0}, {1, 100, 2, 3}, true,
         "\x01TOPT 3\r\x01INTL 1:100/2 2:250/1\r"},
        {"no origin zone, no INTL", kNetmailMessage, "", {0, 250, 1, 0}, {1, 100, 2, 0}, false, ""},
        {"the text follows", kNetmailMessage, "abc", {2, 250, 1, 5}, {2, 250, 3, 0}, false,
         "\x01" "FMPT 5\r\x01INTL 2:250/3 2:250/1\rabc\r"},
        {"a line of text follows", kNetmailMessage, "abc\r", {0, 250, 1, 5}, {0, 250, 3, 0}, false,
         "\x01" "FMPT 5\rabc\r"},
    };
    Open();
    for (const Case& c : cases) {
        std::string bytes = Save([&](MessageArea& a) {
            DraftOf(a).SetMessageKind(c.kind);
            DraftOf(a).WriteText(c.before);
            if (c.destFirst) DraftOf(a).SetDestAddress(c.dest);
            DraftOf(a).SetOrigAddress(c.orig);
            if (!c.destFirst) DraftOf(a).SetDestAddress(c.dest);
        });
        EXPECT_EQ(TextOf(bytes), c.text) << c.name;
        // Net and node go into the header for the local kind too; only the control lines depend on
        // the kind.
        EXPECT_EQ(Word(bytes, 166), c.dest.node) << c.name;
        EXPECT_EQ(Word(bytes, 168), c.orig.node) << c.name;
        EXPECT_EQ(Word(bytes, 172), c.orig.net) << c.name;
        EXPECT_EQ(Word(bytes, 174), c.dest.net) << c.name;
    }
}

TEST_F(FtsDirAreaTest, DateFieldAndDateWritten) {
    struct Case { const char* date; const char* time; std::string field; std::string packed; };
    const Case cases[] = {
        {"01-05-96", "07:08:58", std::string("05 Jan 96  07:08:58\0", 20), std::string("\x00\x39\x25\x20", 4)},
        {"12-31-99", "23:59", std::string("31 Dec 99  23:59:00\0", 20), std::string("\x60\xBF\x9F\x27", 4)},
        {"07-04-02", "12:00:30", std::string("04 Jul 02  12:00:30\0", 20), std::string("\x00\x60\xE4\x2C", 4)},
        {"13-01-00", "00:00", std::string("01 ??? 00  00:00:00\0", 20), ""},
    };
    Open();
    for (const Case& c : cases) {
        std::string bytes = Save([&](MessageArea& a) {
            DraftOf(a).SetDateText(c.date);
            DraftOf(a).SetTimeText(c.time);
        });
        EXPECT_EQ(bytes.substr(144, 20), c.field) << c.date;
        if (!c.packed.empty()) {
            EXPECT_EQ(bytes.substr(176, 4), c.packed) << c.date;
        }
    }
}

TEST_F(FtsDirAreaTest, NextNumberFromTheFilesInTheDirectory) {
    struct Case { std::vector<std::string> files; std::vector<std::string> directories; uint32_t high, number; };
    // The new number is one above the highest message file found, but at least 2. Leading zeros do
    // not count, so 0012.MSG gives 13, and a name that is no number is passed over.
    const Case cases[] = {
        // 1.msg is the tossers' high-water mark, which they never send.
        {{}, {}, 0, 2},
        {{"1.MSG"}, {}, 1, 2},
        {{"README.MSG"}, {"5.MSG"}, 0, 2},
        {{"1.MSG", "7.MSG", "README.MSG"}, {}, 7, 8},
        {{"0012.MSG"}, {}, 12, 13},
        {{"3.msg", "4.txt", "40000.MSG"}, {}, 3, 4},  // other extensions and numbers above 31999 are not seen
        {{"31999.MSG"}, {}, 31999, 32000},
        {{"2.MSG"}, {"9.MSG"}, 2, 3},  // a directory is no message
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each round gets a directory of its own, so files saved by earlier rounds cannot raise
        // the number. It must be set and filled before Open, which takes the path from this
        // member.
        directory = board.root + "/net" + std::to_string(++round);
        fs::create_directories(directory);
        for (const std::string& name : c.files) board.Write("net" + std::to_string(round) + "/" + name, "x");
        for (const std::string& name : c.directories) fs::create_directories(directory + "/" + name);
        Open();
        DraftOf(*area).BeginMessage();
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0) << round;
        EXPECT_EQ(DraftOf(*area).GetMessageNumber(), c.number) << round;
        EXPECT_TRUE(fs::exists(directory + "/" + std::to_string(c.number) + ".msg")) << round;
        CloseMessageArea(area);
    }
}

TEST_F(FtsDirAreaTest, NumberTakenAfterOpenIsPickedAgain) {
    board.Write("net/4.MSG", "x");
    Open();
    // Open saw 4 as the highest number, so 5 would be next. The file that takes it differs in
    // letter case from the 5.msg a save would write, so the check for a taken number has to ignore
    // case.
    board.Write("net/5.Msg", "another program's");
    std::string bytes = Save([](MessageArea& a) { DraftOf(a).WriteLine("mine"); });
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 6u);
    EXPECT_EQ(TextOf(bytes), "mine\r");
    EXPECT_EQ(board.Read("net/5.Msg"), "another program's");
}

TEST_F(FtsDirAreaTest, RenameNeverReplacesWhatHoldsTheName) {
    Open();
    // Made after Open, so number 2 is still the one chosen. The save then fails at the rename,
    // which must leave the directory as it is.
    fs::create_directories(directory + "/2.Msg");  // not a file, so no second pick
    DraftOf(*area).BeginMessage();
    DraftOf(*area).WriteLine("lost to the rename");
    EXPECT_EQ(DraftOf(*area).SaveMessage(), 5);
    EXPECT_TRUE(fs::is_directory(directory + "/2.Msg"));
    std::string bytes = Save([](MessageArea& a) { DraftOf(a).WriteLine("next"); });
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 3u);  // number 2 stays taken in the map
    CloseMessageArea(area);
    // The exact set also shows that the failed save left no work file behind.
    EXPECT_EQ(EntriesOf(directory), (std::set<std::string>{"2.Msg", "3.msg"}));
}

TEST_F(FtsDirAreaTest, WorkFileNeverOutlivesItsSave) {
    Open();
    // Each save builds its message in a work file of its own and leaves only the message.
    for (const char* text : {"first", "second"}) {
        DraftOf(*area).BeginMessage();
        DraftOf(*area).WriteLine(text);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    }
    CloseMessageArea(area);
    EXPECT_EQ(EntriesOf(directory), (std::set<std::string>{"2.msg", "3.msg"}));
}

TEST_F(FtsDirAreaTest, LongTextsAcrossTheWindowWithHeaderSetAfterwards) {
    // With the 190 bytes of header, the first three texts end at 3999, 4000 and 4001 bytes into
    // the file; the last two run far beyond that.
    const size_t lengths[] = {3809, 3810, 3811, 8000, 12001};
    Open();
    for (size_t length : lengths) {
        std::string text;
        // The running alphabet makes a lost, repeated or misplaced stretch of text visible, which
        // a single repeated letter would hide.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        std::string bytes = Save([&](MessageArea& a) {
            DraftOf(a).WriteText(text);
            // Set after the text on purpose: the header has to be changed without disturbing text
            // already written or the place where the next line goes.
            DraftOf(a).SetToName("After The Text");
            DraftOf(a).SetLocalAttr(true);
            DraftOf(a).WriteKludge("\x01PID: ZEMOT 1.05");
        });
        // Header, text, the CR that closes it, 16 characters of PID line with their CR, and the
        // final 0: a text of 3810 gives 4019 bytes.
        EXPECT_EQ(bytes.size(), 190 + length + 1 + 17 + 1) << length;
        // Compared inside EXPECT_TRUE, so a failure reports the length and does not print
        // thousands of characters.
        EXPECT_TRUE(TextOf(bytes) == text + "\r\x01PID: ZEMOT 1.05\r") << length;
        EXPECT_EQ(bytes.substr(36, 15), std::string("After The Text\0", 15)) << length;
        EXPECT_EQ(Word(bytes, 186), 0x0100) << length;
    }
}

TEST_F(FtsDirAreaTest, MissingDirectoryAndMissingWorkFile) {
    FtsDirArea missing(board.root + "/nowhere");
    EXPECT_EQ(missing.OpenArea(), platform::Refusal::kNoDirectory);
    EXPECT_FALSE(OpenMessageArea(area, "F" + board.root + "/nowhere"));

    Open();
    // The directory goes away while the area is open. Drafting must go through without a work
    // file, and the error comes out only at SaveMessage, which gives the message no number and
    // does not make the directory again.
    fs::remove_all(directory);
    DraftOf(*area).BeginMessage();
    DraftOf(*area).SetToName("Nobody");
    DraftOf(*area).WriteLine("no work file for this one");
    EXPECT_EQ(DraftOf(*area).SaveMessage(), platform::kDosPathNotFound);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 0u);
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(FtsDirAreaTest, EmptyPlaceIsTheCurrentDirectory) {
    CurrentDirectoryScope inWork(board.work);
    ASSERT_TRUE(OpenMessageArea(area, "F"));
    DraftOf(*area).BeginMessage();
    EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
    // Closed while the board's work directory is still the current one, since the area was opened
    // without a path of its own.
    CloseMessageArea(area);
    EXPECT_EQ(EntriesOf(board.work), (std::set<std::string>{"2.msg"}));
}

TEST_F(FtsDirAreaTest, CreateAreaMakesTheDirectoryPath) {
    // Used directly, because OpenMessageArea refuses a directory that does not exist. CreateArea
    // has to make the missing parents a and a/b as well, and only then can the area be opened.
    FtsDirArea fresh(board.root + "/a/b/c");
    EXPECT_FALSE(fresh.AreaExists());
    EXPECT_EQ(fresh.CreateArea(), 0);
    EXPECT_TRUE(fs::is_directory(board.root + "/a/b/c"));
    EXPECT_EQ(fresh.OpenArea(), 0);
}

}  // namespace
