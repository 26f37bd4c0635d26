/*
 * Drives a Hudson message base through the area interface and then reads the raw files to see what
 * each step left on disk. A test builds a scratch base, opens an area by an id made of H, a
 * three-character board and a directory, fills a draft from BeginMessage to SaveMessage, drops the
 * area and decodes the records. Snapshots of the whole directory show that a refused or failed
 * operation changed nothing. Other tests swap the area's own file handles, hold its lock, fork
 * competing processes or rebuild the state of an interrupted save.
 */
#include "msgbase/hudson_area.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "platform/host_process.h"
#include "support/board_fixture.h"
#include "support/hudson_check.h"
#include "support/message_draft.h"

using namespace hudson;

namespace {

const char* const kBaseFiles[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};

// A Hudson base in base/ under a scratch board.
struct HudsonBase {
    // Declared before dir, whose initializer reads board.root.
    Board board;
    std::string dir = board.root + "/base";

    // The board text takes exactly three characters and the directory follows with no separator,
    // so board 1 gives H001 and then the path.
    std::string Id(const std::string& boardText = "001") const { return "H" + boardText + dir; }
    // Board::Read takes a path relative to the board's root, so the root and its slash are cut off
    // dir. A test that changes dir must keep it below board.root.
    std::string File(const std::string& name) const { return board.Read(dir.substr(board.root.size() + 1) + "/" + name); }
    InfoRecord Info() const {
        std::string bytes = File("MSGINFO.BBS");
        // A wrong size is reported here, but the resize below still gives the decoder a full
        // record, padded with zeros if the file was short.
        EXPECT_EQ(bytes.size(), kInfoSize);
        bytes.resize(kInfoSize);
        return DecodeInfo(reinterpret_cast<const unsigned char*>(bytes.data()));
    }
    std::vector<HeaderRecord> Headers() const {
        std::string bytes = File("MSGHDR.BBS");
        std::vector<HeaderRecord> headers;
        // Bytes behind the last whole record are left out, so a torn append does not count as a
        // header.
        for (size_t at = 0; at + kHeaderSize <= bytes.size(); at += kHeaderSize)
            headers.push_back(DecodeHeader(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
        return headers;
    }
    // The counted characters of the message's blocks, in order.
    std::string Text(const HeaderRecord& header) const {
        std::string blocks = File("MSGTXT.BBS");
        std::string text;
        for (size_t block = header.firstBlock; block < size_t{header.firstBlock} + header.blockCount; ++block) {
            const char* at = blocks.data() + block * kTextBlockSize;
            // The first byte of a block is its character count. It goes through unsigned char
            // because a full block counts 255, which a signed char would turn negative.
            text.append(at + 1, static_cast<unsigned char>(at[0]));
        }
        return text;
    }
    // Maps each name in the base directory to its bytes. Comparing two snapshots finds changed
    // contents as well as files that appeared or went away, such as a leftover work file. A
    // subdirectory has no bytes to read and gets a marker instead.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string name = entry.path().filename();
            files[name] = entry.is_directory() ? "<directory>" : File(name);
        }
        return files;
    }
};

// The calls the posting code makes for one notice.
platform::Status PostNotice(MessageArea& area, MessageKind kind, const std::string& to, const std::string& line,
                    FidoAddress address = {}) {
    // Starts a fresh draft, so one area can post several notices in turn without fields of the
    // previous one showing through.
    DraftOf(area).BeginMessage();
    DraftOf(area).SetMessageKind(kind);
    // With the default address all parts are zero, so a netmail notice gets no point lines in
    // front of its text.
    if (kind == kNetmailMessage) {
        DraftOf(area).SetOrigAddress(address);
        DraftOf(area).SetDestAddress(address);
    }
    DraftOf(area).WriteLine(line);
    DraftOf(area).SetFromName("Zemotica");
    DraftOf(area).SetToName(to);
    DraftOf(area).SetSubject("Carrier drop");
    DraftOf(area).SetPrivateAttr(true);
    DraftOf(area).SetDateText("03-07-24");
    DraftOf(area).SetTimeText("14:23:05");
    DraftOf(area).SetLocalAttr(true);
    DraftOf(area).SetFileAttachAttr(false);
    // Written after the body line, so it is stored behind it: the line Hello gives Hello, CR, the
    // kludge, CR.
    DraftOf(area).WriteKludge("\x01PID: ZEMOT 1.05");
    return DraftOf(area).SaveMessage();
}

// The handle of this process that has the file open, or -1.
int HandleOf(const std::string& path) {
    // The links in /proc/self/fd hold resolved paths, so the given path is resolved too before the
    // two are compared. The file must exist, or canonical throws.
    const std::string file = std::filesystem::canonical(path);
    int handle = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code form returns an empty path instead of throwing when a link can't be read,
        // and an empty path matches no file.
        if (std::filesystem::read_symlink(entry.path(), error) == file) handle = std::stoi(entry.path().filename());
    }
    return handle;
}

// A fatal assertion can't be used in a function that returns a value, so a failed open is only
// recorded here and the callers test the result for null before they use it.
MessageAreaRef Opened(const std::string& id) {
    MessageAreaRef area;
    EXPECT_TRUE(OpenMessageArea(area, id)) << id;
    return area;
}

}  // namespace

TEST(HudsonArea, CreatesAMissingBaseAndStoresTheFirstMessage) {
    HudsonBase base;
    // Several levels of the path are missing, so the open has to make the parent directories as
    // well.
    base.dir = base.board.root + "/deep/er/base";
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(base.Snapshot().size(), 5u);  // the five files and nothing else
    InfoRecord info = base.Info();
    // An empty base has its lowest number above its highest, 1 and 0; the first message then makes
    // both 1.
    EXPECT_EQ(info.lowest, 1);
    EXPECT_EQ(info.highest, 0);
    EXPECT_EQ(info.total, 0);
    for (uint16_t count : info.perBoard) EXPECT_EQ(count, 0);
    for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        EXPECT_EQ(base.File(name), "") << name;

    ASSERT_EQ(PostNotice(*area, kLocalMessage, "John Doe", "Hello"), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 1u);
    EXPECT_TRUE(CloseMessageArea(area));

    info = base.Info();
    EXPECT_EQ(info.lowest, 1);
    EXPECT_EQ(info.highest, 1);
    EXPECT_EQ(info.total, 1);
    EXPECT_EQ(info.perBoard[0], 1);
    std::vector<HeaderRecord> headers = base.Headers();
    ASSERT_EQ(headers.size(), 1u);
    const HeaderRecord& h = headers[0];
    EXPECT_EQ(h.number, 1);
    EXPECT_EQ(h.firstBlock, 0);
    EXPECT_EQ(h.blockCount, 1);
    EXPECT_EQ(h.board, 1);
    EXPECT_EQ(h.time, "14:23");
    EXPECT_EQ(h.date, "03-07-24");
    EXPECT_EQ(h.to, "John Doe");
    EXPECT_EQ(h.from, "Zemotica");
    EXPECT_EQ(h.subject, "Carrier drop");
    EXPECT_EQ(base.Text(h), "Hello\r\x01PID: ZEMOT 1.05\r");
    // One index record is three bytes: the number 1 as 16 bits with the low byte first, then board
    // 1. The explicit length keeps the zero byte in the string.
    EXPECT_EQ(base.File("MSGIDX.BBS"), std::string("\x01\x00\x01", 3));
    // The recipient index repeats the To field of the header byte for byte, count byte included.
    EXPECT_EQ(base.File("MSGTOIDX.BBS"), base.File("MSGHDR.BBS").substr(kHeaderTo, kToIndexSize));
    EXPECT_EQ(base.File("MSGTXT.BBS").size(), kTextBlockSize);

    // Unused bytes are zero: behind the counted text and behind every text field.
    std::string block = base.File("MSGTXT.BBS");
    // The search starts behind the count byte and the counted characters, and npos means that only
    // zeros follow.
    EXPECT_EQ(block.find_first_not_of('\0', 1 + static_cast<unsigned char>(block[0])), std::string::npos);
    std::string record = base.File("MSGHDR.BBS");
    // Each offset skips the count byte and the characters used: 8 for John Doe, 8 for Zemotica and
    // 12 for Carrier drop. The subject check runs to the end of the record, so it also proves that
    // nothing follows that field.
    EXPECT_EQ(record.substr(kHeaderTo + 1 + 8, kNameChars - 8), std::string(kNameChars - 8, '\0'));
    EXPECT_EQ(record.substr(kHeaderFrom + 1 + 8, kNameChars - 8), std::string(kNameChars - 8, '\0'));
    EXPECT_EQ(record.substr(kHeaderSubject + 1 + 12), std::string(kSubjectChars - 12, '\0'));

    // The next message follows in the same base.
    area = Opened(base.Id("002"));
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Jane", "Second"), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 2u);
    area.reset();
    info = base.Info();
    EXPECT_EQ(info.total, 2);
    // Counters are kept per board, at index board minus 1: board 1 keeps its single message while
    // board 2 gets its first.
    EXPECT_EQ(info.perBoard[0], 1);
    EXPECT_EQ(info.perBoard[1], 1);
    headers = base.Headers();
    ASSERT_EQ(headers.size(), 2u);
    // Block numbers count from the start of the shared text file; the first message took block 0.
    EXPECT_EQ(headers[1].firstBlock, 1);
    EXPECT_EQ(headers[1].board, 2);
    EXPECT_EQ(base.Text(headers[1]), "Second\r\x01PID: ZEMOT 1.05\r");
}

TEST(HudsonArea, AnIdOfOnlyABoardWorksInTheCurrentDirectory) {
    Board board;
    // The current directory belongs to the whole process, so the old one is put back once the area
    // is closed.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(board.work);
    MessageAreaRef area = Opened("H007");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(PostNotice(*area, kLocalMessage, "Here", "Text"), 0);
    CloseMessageArea(area);
    std::filesystem::current_path(previous);
    for (const char* name : kBaseFiles) EXPECT_TRUE(board.Exists(std::string("work/") + name)) << name;
}

TEST(HudsonArea, ALongDirectoryIsUsedWhole) {
    // A host path is never cut: a base beyond 50 characters is the one named,
    // not a new one made at a shortened path.
    HudsonBase base;
    // The two last directory names alone take 80 characters, so a path cut at 50 would name
    // another place and the base would not be found under dir.
    base.dir = base.board.root + "/" + std::string(40, 'm') + "/" + std::string(40, 'b');
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Far", "x"), 0);
    area.reset();
    EXPECT_EQ(base.Snapshot().size(), 5u);
    EXPECT_EQ(base.Info().total, 1);
}

TEST(HudsonArea, HeaderAndAttributes) {
    // Each case starts from the same draft, private and local, and may change it through extra
    // just before the save. The expected bytes show the bits: 0x48 is local 0x40 and private 0x08,
    // netmail adds 0x04, and received adds 0x10. Received without private is therefore 0x40 + 0x10
    // = 0x50.
    struct Case {
        const char* what;
        MessageKind kind;
        void (*extra)(MessageArea&);
        uint8_t msgAttr, netAttr;
    };
    const Case cases[] = {
        {"local notice", kLocalMessage, nullptr, 0x48, 0x00},
        {"netmail notice", kNetmailMessage, nullptr, 0x4C, 0x00},
        {"echo", kEchoMessage, nullptr, 0x48, 0x00},
        {"received, not private", kLocalMessage,
         [](MessageArea& a) { DraftOf(a).SetReceivedAttr(true); DraftOf(a).SetPrivateAttr(false); }, 0x50, 0x00},
        {"network bits", kNetmailMessage,
         [](MessageArea& a) {
             // The sent bit is set here and cleared again in the last line of this function. The
             // other seven network bits stay set, which gives 0xFF without 0x02, or 0xFD.
             DraftOf(a).SetKillSentAttr(true); DraftOf(a).SetSentAttr(true); DraftOf(a).SetFileAttachAttr(true); DraftOf(a).SetCrashAttr(true);
             DraftOf(a).SetReceiptRequestAttr(true); DraftOf(a).SetAuditRequestAttr(true); DraftOf(a).SetIsReceiptAttr(true);
             DraftOf(a).SetFileRequestAttr(true); DraftOf(a).SetSentAttr(false);
         },
         0x4C, 0xFD},
    };
    for (const Case& c : cases) {
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id("150"));
        ASSERT_NE(area, nullptr);
        // A message already in the base, so the header is not the first.
        ASSERT_EQ(PostNotice(*area, kLocalMessage, "First", "x"), 0);

        DraftOf(*area).BeginMessage();
        DraftOf(*area).SetMessageKind(c.kind);
        // 258 is 0x102, and the record has one byte for a zone, so 2 is stored.
        DraftOf(*area).SetOrigAddress({258, 250, 3, 0});  // the zone keeps its low byte
        DraftOf(*area).SetDestAddress({2, 251, 4, 0});
        DraftOf(*area).WriteLine("body");
        // The three texts test the field widths: 40 characters are cut to 35, 35 fit exactly, and
        // 80 are cut to 72.
        DraftOf(*area).SetToName(std::string(40, 'T'));
        DraftOf(*area).SetFromName(std::string(35, 'F'));
        DraftOf(*area).SetSubject(std::string(80, 'S'));
        DraftOf(*area).SetPrivateAttr(true);
        DraftOf(*area).SetLocalAttr(true);
        if (c.extra) c.extra(*area);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0) << c.what;
        area.reset();

        // The second header belongs to this case. With at(), a missing record throws instead of
        // reading past the end of the vector.
        const HeaderRecord h = base.Headers().at(1);
        EXPECT_EQ(h.msgAttr, c.msgAttr) << c.what;
        EXPECT_EQ(h.netAttr, c.netAttr) << c.what;
        EXPECT_EQ(h.board, 150) << c.what;
        // Board 150 is counted at index 149, and the message saved first went to the same board.
        EXPECT_EQ(base.Info().perBoard[149], 2) << c.what;
        EXPECT_EQ(h.origZone, 2);
        EXPECT_EQ(h.origNet, 250);
        EXPECT_EQ(h.origNode, 3);
        EXPECT_EQ(h.destZone, 2);
        EXPECT_EQ(h.destNet, 251);
        EXPECT_EQ(h.destNode, 4);
        EXPECT_EQ(h.cost, 0);
        EXPECT_EQ(h.replyTo, 0);
        EXPECT_EQ(h.seeAlso, 0);
        EXPECT_EQ(h.timesRead, 0);
        EXPECT_EQ(h.to, std::string(35, 'T'));
        EXPECT_EQ(h.from, std::string(35, 'F'));
        EXPECT_EQ(h.subject, std::string(72, 'S'));
        // The draft was given no date or time, and the stored fields then hold zeros with their
        // separators, not blanks.
        EXPECT_EQ(h.time, "00:00");
        EXPECT_EQ(h.date, "00-00-00");
        // Skips the record of the first message. The rest must be exactly one record, the count
        // byte 0x23 (35) and the name already cut.
        EXPECT_EQ(base.File("MSGTOIDX.BBS").substr(kToIndexSize), std::string(1, '\x23') + std::string(35, 'T'));
        for (const char* name : {"ECHOMAIL.BBS", "NETMAIL.BBS"})
            EXPECT_FALSE(base.board.Exists(std::string("base/") + name)) << c.what << " " << name;  // nothing to export
    }
}

TEST(HudsonArea, BeginMessageAndNormalisedDateAndTime) {
    struct Case { const char* given; const char* stored; bool isDate; };
    // Short text is filled with zeros on the left, long text is cut on the right, and the
    // separators are then put at their fixed places over whatever stands there. So 1-2-96 becomes
    // 001-2-96 and then 00--2-96, 12345 loses its 3 to the colon, and 03/07/1996 is cut to
    // 03/07/19 before its slashes become dashes.
    const Case cases[] = {
        {"14:23:05", "14:23", false}, {"9:05", "09:05", false}, {"", "00:00", false}, {"12345", "12:45", false},
        {"1-2-96", "00--2-96", true}, {"03-07-24", "03-07-24", true}, {"03/07/1996", "03-07-19", true},
        {"", "00-00-00", true},
    };
    for (const Case& c : cases) {
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        DraftOf(*area).BeginMessage();
        if (c.isDate) DraftOf(*area).SetDateText(c.given);
        else DraftOf(*area).SetTimeText(c.given);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
        area.reset();
        const HeaderRecord h = base.Headers().at(0);
        EXPECT_EQ(c.isDate ? h.date : h.time, c.stored) << c.given;
        // Only the date or the time was set after BeginMessage, so the remaining fields show the
        // values of an empty draft: no names, no subject and no attribute bits, not even the local
        // one.
        EXPECT_EQ(h.to, "");
        EXPECT_EQ(h.from, "");
        EXPECT_EQ(h.subject, "");
        EXPECT_EQ(h.msgAttr, 0);
    }
}

TEST(HudsonArea, TextAcrossBlockEdges) {
    const std::string line300(300, 'a');
    struct Case {
        const char* what;
        std::string text;  // written with WriteText
        uint16_t blocks;
        std::string stored;
    };
    // A message has at most 64 blocks of 255 characters each, 16320 in all.
    const std::string full(64 * 255, 'z');
    // Text that lacks a final CR gets one if there is room. 255 characters and the CR make 256, so
    // a second block holds the CR alone; 254 and the CR still fit in one block. 301 characters
    // split into 255 and 46. At 16320 characters the CR is left out rather than start block 65.
    // Empty text still takes one block, with a count of 0 and no CR.
    const Case cases[] = {
        {"no text", "", 1, ""},
        {"300-character line", line300 + "\r", 2, line300 + "\r"},
        {"255 characters without a line end", std::string(255, 'b'), 2, std::string(255, 'b') + "\r"},
        {"254 characters without a line end", std::string(254, 'b'), 1, std::string(254, 'b') + "\r"},
        {"LF and 0x8D within a line", "x\r\n\x8D\r", 1, "x\r\n\x8D\r"},
        {"16320 characters and a line end that no longer fits", full, 64, full},
        {"beyond 16320 dropped", full + std::string(700, 'q') + "\r", 64, full},
    };
    for (const Case& c : cases) {
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        DraftOf(*area).BeginMessage();
        DraftOf(*area).WriteText(c.text);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0) << c.what;
        area.reset();
        const HeaderRecord h = base.Headers().at(0);
        EXPECT_EQ(h.blockCount, c.blocks) << c.what;
        EXPECT_EQ(base.Text(h), c.stored) << c.what;
        std::string blocks = base.File("MSGTXT.BBS");
        ASSERT_EQ(blocks.size(), c.blocks * kTextBlockSize) << c.what;
        // Every block but the last must be full, so text can't be stored with gaps in the middle.
        for (size_t block = 0; block + 1 < c.blocks; ++block)
            EXPECT_EQ(static_cast<unsigned char>(blocks[block * kTextBlockSize]), 255) << c.what;
        std::string last = blocks.substr((c.blocks - 1) * kTextBlockSize);
        // For a last block holding 255 characters the search starts at its very end and finds
        // nothing, so the check holds there too.
        EXPECT_EQ(last.find_first_not_of('\0', 1 + static_cast<unsigned char>(last[0])), std::string::npos)
            << c.what;
    }
    // The CR of a 300-character line is the 46th character of block 2.
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    DraftOf(*area).BeginMessage();
    // WriteLine ends the line itself, where the cases above had to put the CR into the text.
    DraftOf(*area).WriteLine(line300);
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    // The area is still open here, so the text must be in the file as soon as SaveMessage returns.
    std::string blocks = base.File("MSGTXT.BBS");
    // The first block took 255 of the 300 letters, which leaves 45 and the CR.
    EXPECT_EQ(static_cast<unsigned char>(blocks[kTextBlockSize]), 46);
    EXPECT_EQ(blocks[kTextBlockSize + 46], '\r');
}

TEST(HudsonArea, PointLinesForNetmailOnly) {
    for (MessageKind kind : {kNetmailMessage, kLocalMessage, kEchoMessage}) {
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        DraftOf(*area).BeginMessage();
        DraftOf(*area).SetMessageKind(kind);
        // A Hudson header has no room for points, so for netmail they travel in the text: origin
        // point 7 as the FMPT line and destination point 5 as the TOPT line, both ahead of what
        // the caller wrote.
        DraftOf(*area).SetOrigAddress({2, 250, 3, 7});
        DraftOf(*area).SetDestAddress({2, 250, 4, 5});
        DraftOf(*area).WriteLine("\x01MSGID: 2:250/3 0badcafe");
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
        area.reset();
        std::string text = base.Text(base.Headers().at(0));
        if (kind == kNetmailMessage) {
            // The first literal is split because F is a hexadecimal digit, and \x01F would be read
            // as one escape. T and M are not, so the other two need no split.
            EXPECT_EQ(text, "\x01" "FMPT 7\r\x01TOPT 5\r\x01MSGID: 2:250/3 0badcafe\r");
        } else {
            EXPECT_EQ(text, "\x01MSGID: 2:250/3 0badcafe\r") << int{kind};
        }
    }
    // No point, no line.
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    DraftOf(*area).BeginMessage();
    DraftOf(*area).SetMessageKind(kNetmailMessage);
    // The destination has point 0 and the origin is left as BeginMessage set it. With no text
    // either, the stored message is empty.
    DraftOf(*area).SetDestAddress({2, 250, 4, 0});
    ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
    area.reset();
    EXPECT_EQ(base.Text(base.Headers().at(0)), "");
}

TEST(HudsonArea, FilesThatDisagreeAreRefused) {
    // Each damage function changes a base of two messages on disk, while no area has it open.
    struct Case { const char* what; void (*damage)(HudsonBase&); };
    const Case cases[] = {
        {"MSGINFO.BBS only",
         [](HudsonBase& b) {
             for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
                 std::filesystem::remove(b.dir + "/" + name);
         }},
        {"MSGINFO.BBS missing", [](HudsonBase& b) { std::filesystem::remove(b.dir + "/MSGINFO.BBS"); }},
        {"MSGIDX.BBS one byte short",
         [](HudsonBase& b) { std::filesystem::resize_file(b.dir + "/MSGIDX.BBS", 2 * kIndexSize - 1); }},
        {"MSGTOIDX.BBS a record short",
         [](HudsonBase& b) { std::filesystem::resize_file(b.dir + "/MSGTOIDX.BBS", kToIndexSize); }},
        {"MSGINFO.BBS of 405 bytes",
         [](HudsonBase& b) { std::filesystem::resize_file(b.dir + "/MSGINFO.BBS", kInfoSize - 1); }},
    };
    for (const Case& c : cases) {
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(PostNotice(*area, kLocalMessage, "A", "a"), 0);
        // Two messages are needed so that a file cut by one record still holds another. One byte
        // off the six of MSGIDX.BBS leaves one whole record against two headers.
        ASSERT_EQ(PostNotice(*area, kLocalMessage, "B", "b"), 0);
        area.reset();
        c.damage(base);
        const auto before = base.Snapshot();

        // MakeMessageArea sets up the area without opening it, so the exact refusal of OpenArea
        // can be read; OpenMessageArea below gives only success or failure.
        ASSERT_TRUE(MakeMessageArea(area, base.Id()));
        EXPECT_EQ(area->OpenArea(), platform::Refusal::kFilesDisagree) << c.what;
        // A damaged base still counts as existing. A caller that took it for missing could go on
        // to make a new one over the messages.
        EXPECT_TRUE(area->AreaExists()) << c.what;
        EXPECT_FALSE(OpenMessageArea(area, base.Id())) << c.what;
        EXPECT_EQ(base.Snapshot(), before) << c.what;
    }
    // A whole record more in MSGIDX.BBS than headers is no good either; a torn byte past the
    // last whole record is not counted.
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "A", "a"), 0);
    area.reset();
    // The file is now four bytes long: one whole record, which agrees with the one header, and one
    // stray byte.
    base.board.Write("base/MSGIDX.BBS", base.File("MSGIDX.BBS") + "\x07");
    area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "B", "b"), 0);
    area.reset();
    // The second record starts at offset 3, over the stray byte. Appended at the end of the file
    // instead, it and every later record would be out of step by one byte.
    EXPECT_EQ(base.File("MSGIDX.BBS"), std::string("\x01\x00\x01\x02\x00\x01", 6));
}

TEST(HudsonArea, ABaseAnotherNodeIsMakingIsMadeWhole) {
    // MSGINFO.BBS not there yet and only empty files: another node is making
    // the base at this moment. (With messages in the files it stays refused.)
    HudsonBase base;
    // Two of the five files are there and empty, as if the other node had got no further. The open
    // has to add the missing three and take these as they are.
    base.board.Write("base/MSGIDX.BBS", "");
    base.board.Write("base/MSGHDR.BBS", "");
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "First", "x"), 0);
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 1u);
    area.reset();
    EXPECT_EQ(base.Snapshot().size(), 5u);
    EXPECT_EQ(base.Info().total, 1);
    EXPECT_EQ(base.File("MSGIDX.BBS"), std::string("\x01\x00\x01", 3));
}

TEST(HudsonArea, BoardOutsideOneTo200IsRefusedWithNothingChanged) {
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id("200"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Top board", "x"), 0);
    area.reset();
    // Board 200 uses the last of the counters, index 199.
    EXPECT_EQ(base.Info().perBoard[199], 1);
    const auto before = base.Snapshot();
    // The values just outside the range come first, then texts that are not a plain number. All
    // are three characters long, as the id requires.
    for (const char* board : {"000", "201", "abc", "-01", " x "}) {
        ASSERT_TRUE(MakeMessageArea(area, base.Id(board)));
        EXPECT_EQ(area->OpenArea(), platform::Refusal::kBoardOutOfRange) << board;
        // The draft can be reached although the area never opened, so the save itself has to fail
        // as well.
        EXPECT_NE(DraftOf(*area).SaveMessage(), 0) << board;
        EXPECT_FALSE(OpenMessageArea(area, base.Id(board))) << board;
        EXPECT_EQ(base.Snapshot(), before) << board;
    }
    // Nor is a missing base made for such a board.
    HudsonBase missing;
    // The board is checked before anything is created, so not even the directory appears.
    EXPECT_FALSE(OpenMessageArea(area, missing.Id("000")));
    EXPECT_FALSE(std::filesystem::exists(missing.dir));
    // Blanks around a board number are ignored.
    area = Opened(base.Id(" 7 "));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Seven", "x"), 0);
    area.reset();
    EXPECT_EQ(base.Info().perBoard[6], 1);
}

TEST(HudsonArea, FailedSaveTakesItsAppendsBackAndReleasesTheLock) {
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Before", "kept"), 0);
    const auto before = base.Snapshot();

    // The area's handle of MSGTXT.BBS, the last append, writes to a full
    // disk for one save.
    const int textHandle = HandleOf(base.dir + "/MSGTXT.BBS");
    ASSERT_GE(textHandle, 0);
    // A second handle keeps the real file open while its number is lent to /dev/full; the dup2
    // after the save puts it back.
    const int textFile = dup(textHandle);
    const int full = open("/dev/full", O_RDWR);
    ASSERT_GE(full, 0);
    // The area keeps using the same handle number, which now leads to a device where each write
    // fails for lack of space. The appends to the other files come before this one and succeed, so
    // there is something to take back.
    ASSERT_EQ(dup2(full, textHandle), textHandle);
    close(full);
    DraftOf(*area).BeginMessage();
    DraftOf(*area).SetMessageKind(kEchoMessage);
    DraftOf(*area).WriteLine("lost");
    EXPECT_NE(DraftOf(*area).SaveMessage(), 0);
    ASSERT_EQ(dup2(textFile, textHandle), textHandle);
    close(textFile);
    EXPECT_EQ(base.Snapshot(), before);  // MSGINFO.BBS not written back, the appends taken back

    platform::File other;
    ASSERT_EQ(platform::OpenFile(other, base.dir + "/MSGINFO.BBS", platform::OpenMode::ReadWrite), 0);
    // This handle is in the same process as the area, so the check counts on a range locked
    // through one handle being refused to another. The saver thread in
    // FullTextFileAndSecondCreation depends on the same rule.
    EXPECT_EQ(platform::TryLockRange(other, kLockOffset, kLockLength), 0);  // the lock was released
    EXPECT_EQ(platform::ReleaseLockRange(other, kLockOffset, kLockLength), 0);

    // The same area goes on with counters that match the files.
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "After", "saved"), 0);
    // The number of the failed save is given out again: 2, not 3. Its text block is free again
    // too, so this message starts at block 1.
    EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 2u);
    area.reset();
    platform::CloseFile(other).Ignore();
    InfoRecord info = base.Info();
    EXPECT_EQ(info.highest, 2);
    EXPECT_EQ(info.total, 2);
    EXPECT_EQ(info.perBoard[0], 2);
    std::vector<HeaderRecord> headers = base.Headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1].firstBlock, 1);
    EXPECT_EQ(base.Text(headers[1]), "saved\r\x01PID: ZEMOT 1.05\r");
}

TEST(HudsonArea, CountersThatCannotBeWrittenTakeTheMessageBack) {
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    // Returns the status of the save, so one helper serves both the saves that must work and the
    // one that must fail.
    auto echo = [&](const std::string& line) {
        DraftOf(*area).BeginMessage();
        DraftOf(*area).SetMessageKind(kEchoMessage);
        DraftOf(*area).WriteLine(line);
        return DraftOf(*area).SaveMessage();
    };
    ASSERT_EQ(echo("kept"), 0);
    ASSERT_EQ(echo("kept too"), 0);
    const auto before = base.Snapshot();

    // The area's handle of MSGINFO.BBS now writes to a full disk; the other
    // four files still take their appends.
    const int infoHandle = HandleOf(base.dir + "/MSGINFO.BBS");
    ASSERT_GE(infoHandle, 0);
    int full = open("/dev/full", O_RDWR);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, infoHandle), infoHandle);
    close(full);

    // Left behind, the message would hold a number the next save gives again.
    EXPECT_EQ(echo("lost"), platform::kDosDiskWriteError);
    // The real handle is not put back as in the test before, because this area is dropped without
    // another save.
    area.reset();
    EXPECT_EQ(base.Snapshot(), before);
}

// The base is made first, so the child only has to open files. The limit of 6 leaves it handles 3,
// 4 and 5, and afterwards all three must be closed again. The exit code names the step that went
// wrong: 90 the limit, 91 making the area, 92 another status than too many open files, 93 a handle
// still open.
TEST(HudsonArea, FilesAreClosedAfterAFailedOpen) {
    HudsonBase base;
    { MessageAreaRef made = Opened(base.Id()); }
    // In a child of its own: room for three more handles, so that MSGHDR.BBS
    // is the first open to fail.
    EXPECT_EXIT(
        {
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 6;
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(90);
            MessageAreaRef area;
            if (!MakeMessageArea(area, base.Id())) _exit(91);
            if (area->OpenArea() != platform::kDosTooManyOpenFiles) _exit(92);
            for (int fd = 3; fd < 6; ++fd)
                if (fcntl(fd, F_GETFD) != -1) _exit(93);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HudsonArea, FullTextFileAndSecondCreation) {
    HudsonBase base;
    MessageAreaRef area = Opened(base.Id());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(PostNotice(*area, kLocalMessage, "Kept", "kept"), 0);
    // Making the base again (another node that found it missing a moment
    // ago) replaces nothing.
    const auto before = base.Snapshot();
    // Making a base that is already there counts as success.
    EXPECT_EQ(area->CreateArea(), 0);
    EXPECT_EQ(base.Snapshot(), before);

    // Another node fills the base while this one waits for the lock: the
    // size is taken again under it, so no first block runs past 16 bits.
    platform::File other;
    ASSERT_EQ(platform::OpenFile(other, base.dir + "/MSGINFO.BBS", platform::OpenMode::ReadWrite), 0);
    // Held by the test, so that the save started in the thread has to wait before it can append.
    ASSERT_EQ(platform::TryLockRange(other, kLockOffset, kLockLength), 0);
    platform::Status waited;
    std::thread saver([&] { waited = PostNotice(*area, kLocalMessage, "No room", "x"); });
    // Gives the thread time to reach the lock. If it is slower than that, it finds the full base
    // at once and the expected result is the same.
    platform::SleepMilliseconds(300);
    std::filesystem::resize_file(base.dir + "/MSGTXT.BBS", (kMaxBaseBlocks + 1) * kTextBlockSize);
    platform::ReleaseLockRange(other, kLockOffset, kLockLength).Ignore();
    // The thread writes the status into waited, so it must have ended before the value is read.
    saver.join();
    platform::CloseFile(other).Ignore();
    EXPECT_EQ(waited, platform::Refusal::kBaseFull);
    // The refusal left no header, no text block and no count behind; the file keeps exactly the
    // size the other node gave it.
    EXPECT_EQ(base.Headers().size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(base.dir + "/MSGTXT.BBS"), (kMaxBaseBlocks + 1) * kTextBlockSize);
    EXPECT_EQ(base.Info().total, 1);

    const auto full = base.Snapshot();
    // The same refusal without any waiting, for a base that was full before the save began.
    EXPECT_EQ(PostNotice(*area, kLocalMessage, "No room", "x"), platform::Refusal::kBaseFull);
    EXPECT_EQ(base.Snapshot(), full);
}

TEST(HudsonArea, TwelveNodesSaveAtTheSameMoment) {
    // In the second round the nodes also race to create the base, so creation and first saves
    // overlap.
    for (bool madeBefore : {true, false}) {
        HudsonBase base;
        SCOPED_TRACE(madeBefore ? "base made before" : "base made by the nodes");
        if (madeBefore) {
            MessageAreaRef area = Opened(base.Id("042"));
            ASSERT_NE(area, nullptr);
        }
        constexpr int kNodes = 12;
        // Nothing is ever written to this pipe. The children block in read until the last write
        // end is closed, and then all of them see the end of the file together.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> nodes;
        for (int node = 1; node <= kNodes; ++node) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // A child that kept its own copy of the write end would hold the gate shut for
                // itself and for the others.
                close(gate[1]);
                char start;
                // The end of the file gives 0, which is the start signal; only a negative result
                // is an error.
                if (read(gate[0], &start, 1) < 0) _exit(90);  // every node leaves when the gate opens
                MessageAreaRef area;
                if (!OpenMessageArea(area, base.Id("042"))) _exit(91);
                std::string me = std::to_string(node);
                std::string body;
                // Each node writes a different number of lines, so the messages take different
                // numbers of blocks and a wrong first block shows up. The longest, from node 12,
                // has 480 lines and 8050 characters, well below the 16320 at which text is
                // dropped.
                for (int line = 0; line < node * 40; ++line) body += "Node " + me + " line " + std::to_string(line) + "\r";
                DraftOf(*area).BeginMessage();
                DraftOf(*area).WriteText(body);
                DraftOf(*area).SetToName("User " + me);
                const platform::Status status = DraftOf(*area).SaveMessage();
                CloseMessageArea(area);
                // _exit leaves without running destructors or exit handlers, which would otherwise
                // act on the child's copies of the parent's test objects.
                _exit(status.ok() ? 0 : 92);
            }
            nodes.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);  // opens the gate for all at once
        for (pid_t pid : nodes) {
            int status = 0;
            // Waits for each node before the files are read, so no save is still under way.
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
        }

        InfoRecord info = base.Info();
        EXPECT_EQ(info.highest, kNodes);
        EXPECT_EQ(info.total, kNodes);
        // Board 042 is counted at index 41.
        EXPECT_EQ(info.perBoard[41], kNodes);
        std::vector<HeaderRecord> headers = base.Headers();
        ASSERT_EQ(headers.size(), size_t{kNodes});
        std::string index = base.File("MSGIDX.BBS");
        std::string toIndex = base.File("MSGTOIDX.BBS");
        std::string headerBytes = base.File("MSGHDR.BBS");
        ASSERT_EQ(index.size(), kNodes * kIndexSize);
        ASSERT_EQ(toIndex.size(), kNodes * kToIndexSize);
        std::set<uint16_t> numbers;
        std::set<std::string> recipients;
        // Follows the text file block by block. Each message must start where the one before it
        // ended, so two nodes can't have shared a block or left a gap.
        uint32_t nextBlock = 0;
        for (size_t i = 0; i < headers.size(); ++i) {
            const HeaderRecord& h = headers[i];
            IndexRecord entry = DecodeIndex(reinterpret_cast<const unsigned char*>(index.data() + i * kIndexSize));
            EXPECT_EQ(entry.number, h.number);
            EXPECT_EQ(entry.board, 42);
            EXPECT_EQ(h.number, i + 1);  // numbers are given in the order the messages are appended
            numbers.insert(h.number);
            // Both indexes are matched to the headers by position: record i of each file has to
            // describe the same message.
            EXPECT_EQ(toIndex.substr(i * kToIndexSize, kToIndexSize),
                      headerBytes.substr(i * kHeaderSize + kHeaderTo, kToIndexSize));
            EXPECT_EQ(h.firstBlock, nextBlock);
            nextBlock += h.blockCount;
            recipients.insert(h.to);
            // Skips the word User and its blank. The node number left over tells which text to
            // expect, since the order in which the nodes got the lock is not known.
            std::string me = h.to.substr(5);
            std::string expected;
            for (int line = 0; line < std::stoi(me) * 40; ++line)
                expected += "Node " + me + " line " + std::to_string(line) + "\r";
            EXPECT_EQ(base.Text(h), expected) << h.to;
        }
        EXPECT_EQ(numbers.size(), size_t{kNodes});
        EXPECT_EQ(recipients.size(), size_t{kNodes});
        // No blocks lie behind the last message.
        EXPECT_EQ(base.File("MSGTXT.BBS").size(), nextBlock * kTextBlockSize);
    }
}

TEST(HudsonArea, AFailedCreationLeavesWhatTheNextOpenCompletes) {
    // A directory holding a file's name makes its placing fail, as a full
    // disk or a failed rename would; once it is gone, the next open makes the
    // rest of the base and saves into it.
    for (const char* blocked : kBaseFiles) {
        SCOPED_TRACE(blocked);
        HudsonBase base;
        // This makes the base directory too. Each file name has its turn, so creation is stopped
        // at each of the five files.
        std::filesystem::create_directories(base.dir + "/" + blocked);
        MessageAreaRef area;
        EXPECT_FALSE(OpenMessageArea(area, base.Id()));
        // The blocking directory is empty, so a plain remove is enough. Files the failed creation
        // did place stay for the next open to find.
        std::filesystem::remove(base.dir + "/" + blocked);

        area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(PostNotice(*area, kLocalMessage, "First", "x"), 0);
        EXPECT_EQ(DraftOf(*area).GetMessageNumber(), 1u);
        area.reset();
        const HudsonCheck check = CheckHudsonBase(base.dir);
        // An independent check of all five files against each other, since the leftovers and the
        // newly made files have to fit together.
        EXPECT_EQ(check.state, HudsonCheck::kConsistent) << check.Report();
        EXPECT_EQ(check.messages.size(), 1u);
    }
}

TEST(HudsonArea, ASaveCutOffIsSettledByTheNextSave) {
    // The files a save changes, in the order it changes them; a cut (a kill,
    // a power cut) after any of them leaves the earlier ones changed and the
    // rest as they were, MSGINFO.BBS last of all. A power cut can also leave
    // the file in hand with part of its append.
    const char* const kOrder[] = {"MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS", "MSGTXT.BBS"};
    auto echo = [](MessageArea& area, const std::string& to, int lines) {
        DraftOf(area).BeginMessage();
        DraftOf(area).SetMessageKind(kEchoMessage);
        for (int line = 0; line < lines; ++line) DraftOf(area).WriteLine(to + " line " + std::to_string(line));
        DraftOf(area).SetToName(to);
        return DraftOf(area).SaveMessage();
    };
    // cutAfter is the number of files the interrupted save got to. With torn set, the last of them
    // has only part of its append.
    for (size_t cutAfter = 1; cutAfter <= std::size(kOrder); ++cutAfter) {
        for (bool torn : {false, true}) {
            SCOPED_TRACE(std::string(kOrder[cutAfter - 1]) + (torn ? " torn" : " whole"));
            HudsonBase base;
            MessageAreaRef area = Opened(base.Id());
            ASSERT_NE(area, nullptr);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(echo(*area, "Kept " + std::to_string(i), 20), 0);
            const auto before = base.Snapshot();
            const std::vector<CheckedHudsonMessage> kept = CheckHudsonBase(base.dir).messages;
            // The save runs to its end, and the cut is then put together from the snapshots taken
            // before and after it.
            ASSERT_EQ(echo(*area, "Cut off", 30), 0);
            area.reset();
            const auto after = base.Snapshot();

            for (size_t i = 0; i < std::size(kOrder); ++i) {
                // Files the save had reached get their new contents, later ones their old.
                std::string bytes = i < cutAfter ? after.at(kOrder[i]) : before.at(kOrder[i]);
                if (torn && i + 1 == cutAfter) {
                    const std::string& old = before.at(kOrder[i]);
                    // Keeps the old bytes and a little over half of the new ones: 2 of the 3 bytes
                    // of an index record, 19 of the 36 of a recipient record. At least one byte is
                    // added and at least one is missing.
                    bytes = old + after.at(kOrder[i]).substr(old.size(), (bytes.size() - old.size()) / 2 + 1);
                }
                base.board.Write(std::string("base/") + kOrder[i], bytes);
            }
            // The counters are the old ones in every case, so the next save has to find out from
            // the other files that something follows the last counted message.
            base.board.Write("base/MSGINFO.BBS", before.at("MSGINFO.BBS"));

            // A refused base is noted and the loop goes on, so the remaining cuts are still tried;
            // a fatal assertion would end the test here.
            if (!OpenMessageArea(area, base.Id())) {
                ADD_FAILURE() << "the base is refused";
                continue;
            }
            EXPECT_EQ(echo(*area, "Next", 5), 0);
            // A message whose header, indexes and text are all there is kept
            // and counted; anything less is taken back.
            const bool whole = cutAfter >= 4 && !(torn && cutAfter == 4);
            // Three earlier messages and the new one make 4, and the message that was cut off
            // makes 5 if it is kept. Numbers run on from 1, so the count is also the number the
            // new message gets.
            const size_t count = whole ? 5 : 4;
            EXPECT_EQ(DraftOf(*area).GetMessageNumber(), count);
            area.reset();
            const HudsonCheck check = CheckHudsonBase(base.dir);
            EXPECT_EQ(check.state, HudsonCheck::kConsistent) << check.Report();
            EXPECT_TRUE(KeepsMessages(kept, check.messages));
            ASSERT_EQ(check.messages.size(), count) << check.Report();
            if (whole) {
                std::string text;
                for (int line = 0; line < 30; ++line) text += "Cut off line " + std::to_string(line) + "\r";
                // Index 3 is the fourth message, the one cut off; its text must be there to the
                // last line.
                EXPECT_EQ(check.messages[3].text, text);
            }
            // Kept or taken back, the interrupted message never stands behind the new one.
            EXPECT_EQ(DecodeHeader(reinterpret_cast<const unsigned char*>(check.messages.back().header.data())).to,
                      "Next");
        }
    }
}

TEST(HudsonArea, ABaseWhoseNumbersAreUsedUpIsRefused) {
    // Numbers and counters are 16 bits: a save that would wrap one of them is
    // refused with nothing written, and the sysop must pack or renumber.
    struct Case { const char* what; void (*fill)(InfoRecord&); };
    // Each case puts a single counter at its largest 16-bit value and leaves the others small, so
    // each limit has to be checked separately.
    const Case cases[] = {
        {"highest number 65535", [](InfoRecord& info) { info.highest = 65535; }},
        {"total 65535", [](InfoRecord& info) { info.total = 65535; }},
        {"board counter 65535", [](InfoRecord& info) { info.perBoard[0] = 65535; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HudsonBase base;
        MessageAreaRef area = Opened(base.Id());
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(PostNotice(*area, kLocalMessage, "Last", "x"), 0);
        area.reset();
        InfoRecord info = base.Info();
        c.fill(info);
        unsigned char record[kInfoSize];
        EncodeInfo(info, record);
        // The record is changed on disk while no area is open, so the next open reads it.
        base.board.Write("base/MSGINFO.BBS", std::string(reinterpret_cast<char*>(record), kInfoSize));
        const auto before = base.Snapshot();

        area = Opened(base.Id());
        // The base still opens, and the refusal comes with the save.
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(PostNotice(*area, kLocalMessage, "No number", "x"), platform::Refusal::kNumbersUsedUp);
        area.reset();
        // Compared as a plain truth value, so a failure does not print the contents of all the
        // files.
        EXPECT_TRUE(base.Snapshot() == before);
    }
}
