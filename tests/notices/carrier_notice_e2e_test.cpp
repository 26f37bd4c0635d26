// The carrier drop notice through the program, read back from the bases'
// bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "base/crc32.h"
#include "base/dos_case.h"
#include "console/console.h"
#include "support/board_logs.h"
#include "support/file_fields.h"
#include "support/jam_base_reader.h"
#include "support/syscall_faults.h"

namespace {

// The %S line sets the subject and does not reach the text. Of the codes, @F gives the first name,
// @T and @D the time and date of the drop, @S the sysop and @B the system name.
const std::vector<std::string> kTemplate = {
    "%SYour connection dropped", "Hello @F,", "", "you dropped carrier at @T on @D.", "-- @S of @B"};

// Reads a length-prefixed string: the byte at `offset` is the count and the text starts one byte
// later. The count is capped at `capacity`, so a wrong count cannot pull in the next field, and
// bytes beyond the count are left out.
std::string Field(const std::string& record, size_t offset, size_t capacity) {
    size_t length = std::min<size_t>(static_cast<unsigned char>(record[offset]), capacity);
    return record.substr(offset + 1, length);
}

// A board whose caller John Doe (language 2) dropped carrier, with a notice
// template for his language.
void LayOutDroppedCaller(Board& board, const std::vector<std::string>& extraConfig) {
    std::vector<std::string> config{"SYSOPNAME=Sysop Person", "SYSTEM=The Sample Board"};
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    LayOutNormalBoard(board, {{"Mary Smith", "", 0}, {"John Doe", "", 2}}, {{"John Doe", ""}}, config);
    WriteNodeLog(board, 1, NormalCall("John Doe", {"Lost carrier"}));
    // The extension is the caller's language number, so language 2 picks ZMTMSG.2.
    board.Write("zemot/ZMTMSG.2", JoinCrLf(kTemplate));
}

// The box the program adds below the template text: a blank line, a rule, the credit, a rule and
// another blank line. Lines end in a bare CR, and 0xC4 and 0xCD are the CP437 line-drawing
// characters.
const std::string kCreatedBy = std::string("\r       \xC4") + std::string(56, '\xCD') +
                               "\xC4\r        Created By: Zemotica 1.05\r       \xC4" + std::string(56, '\xCD') +
                               "\xC4\r\r";

}  // namespace

// Posts one notice into a Hudson base and compares the files byte by byte, once as a local message
// and once as netmail. Both runs share every check; what differs is held in the case table.
TEST(CarrierNotice, PostedIntoTheUsersHudsonBoard) {
    struct Case {
        const char* what;
        std::vector<std::string> config;
        // The two values differ in one bit, 0x04, which marks netmail.
        unsigned attributes;
        std::string textStart;  // before the MSGID line's serial
        unsigned zone, net, node;  // of both addresses in the header
    };
    // The header has room for zone, net and node but not for the point, so the 7 of 2:250/3.7
    // travels in the FMPT and TOPT lines. The literal is split after \x01 because F is a
    // hexadecimal digit and would be taken into the escape.
    const Case cases[] = {
        {"local", {}, 0x48, "\x01MSGID: 0:0/0 ", 0, 0, 0},
        {"netmail", {"NET", "NODE=2:250/3.7", "MAILPATH=C:\\MAIL"}, 0x4C,
         "\x01" "FMPT 7\r\x01TOPT 7\r\x01MSGID: 2:250/3 ", 2, 250, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        std::vector<std::string> config{"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"};
        config.insert(config.end(), c.config.begin(), c.config.end());
        LayOutDroppedCaller(board, config);
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0);
        const std::string templatePath = board.home + "/ZMTMSG.2";  // a host path keeps its case
        ExpectShownInOrder(run.output, {"\xFE  Getting user language number...",
                                        "\xFE  Using message file: " + templatePath,
                                        "\xFE  Posting Carrier Drop Notice message to John Doe ",
                                        "\xFE  Message #1 Saved..."});
        const std::string log = board.Read("zemot/ZEMOT.LOG");
        EXPECT_NE(log.find(" : Posted Carrier Drop Notice message to John Doe \r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" : Used Msg File: " + templatePath + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" : Message Saved OK!\r\n"), std::string::npos) << log;

        const std::string info = board.Read("HUDSON/MSGINFO.BBS");
        // Three words and then one counter word for each of 200 boards make 6 + 400 = 406 bytes.
        // Board 3 is the third counter, at 6 + 2 * 2 = 10. The size is asserted first because the
        // reads below index into the string.
        ASSERT_EQ(info.size(), 406u);
        EXPECT_EQ(WordAt(info, 0), 1u);              // lowest
        EXPECT_EQ(WordAt(info, 2), 1u);              // highest
        EXPECT_EQ(WordAt(info, 4), 1u);              // total
        EXPECT_EQ(WordAt(info, 6 + 2 * 2), 1u);      // board 3
        const std::string header = board.Read("HUDSON/MSGHDR.BBS");
        // One record is 187 bytes, so this size also proves that exactly one header was written.
        ASSERT_EQ(header.size(), 187u);
        EXPECT_EQ(WordAt(header, 0), 1u);
        EXPECT_EQ(static_cast<unsigned char>(header[24]), c.attributes);
        EXPECT_EQ(static_cast<unsigned char>(header[26]), 3);
        // Destination and origin carry the same address in a notice, so each pair of offsets is
        // held to one value. Net and node are words, the zones below single bytes.
        for (size_t offset : {12, 16}) EXPECT_EQ(WordAt(header, offset), c.net);
        for (size_t offset : {14, 18}) EXPECT_EQ(WordAt(header, offset), c.node);
        for (size_t offset : {20, 21}) EXPECT_EQ(static_cast<unsigned char>(header[offset]), c.zone);
        EXPECT_EQ(Field(header, 42, 35), "John Doe");
        EXPECT_EQ(Field(header, 78, 35), "Sysop Person");
        EXPECT_EQ(Field(header, 114, 72), "Your connection dropped");
        // The header's own time and date are checked by shape alone; the exact moment of the drop
        // is pinned in the text further down.
        EXPECT_TRUE(std::regex_match(Field(header, 27, 5), std::regex(R"(\d\d:\d\d)")));
        EXPECT_TRUE(std::regex_match(Field(header, 33, 8), std::regex(R"(\d\d-\d\d-\d\d)")));
        // The index entry is the whole 36-byte field, a count byte and 35 characters, so the bytes
        // after the name must agree as well.
        EXPECT_EQ(board.Read("HUDSON/MSGTOIDX.BBS"), header.substr(42, 36));
        // The length is given because the second byte is NUL and would end the literal early. The
        // bytes are message number 1, low byte first, and board 3.
        EXPECT_EQ(board.Read("HUDSON/MSGIDX.BBS"), std::string("\x01\x00\x03", 3));

        const std::string blocks = board.Read("HUDSON/MSGTXT.BBS");
        std::string text;
        // The word at 10 is the number of text blocks. Each block has 256 bytes, a count and up to
        // 255 characters, and the message is the first in the base, so its blocks start at 0.
        for (unsigned block = 0; block < WordAt(header, 10); ++block)
            text += blocks.substr(block * 256 + 1, static_cast<unsigned char>(blocks[block * 256]));
        ASSERT_EQ(text.rfind(c.textStart, 0), 0u) << text;
        const std::string rest = text.substr(c.textStart.size());
        // The serial changes from run to run, so only its eight hexadecimal digits and the CR are
        // required. These nine characters are skipped in the next comparison.
        ASSERT_TRUE(std::regex_search(rest, std::regex("^[0-9a-f]{8}\r"))) << text;
        // The empty template line shows up as the second CR after the greeting. The PID line comes
        // last, after the box.
        EXPECT_EQ(rest.substr(9), "Hello John,\r\ryou dropped carrier at 22:01:00 on Sun,20-Dec-26.\r"
                                  "-- Sysop Person of The Sample Board\r" + kCreatedBy + "\x01PID: ZEMOT 1.05\r");
    }
}

// A notice without any template is no failure of the run: the exit code stays 0, the missing file
// is named on the console and in the log, and no base is created.
TEST(CarrierNotice, MissingTemplateEndsTheRunAfterTheCounting) {
    Board board;
    LayOutDroppedCaller(board, {"USERBASETYPE=H", "USERBOARD=001", "USERMSGBASE=C:\\HUDSON"});
    board.Write("zemot/ZMTMSG.2", "");
    std::remove(board.Path("zemot/ZMTMSG.2").c_str());
    RunResult run = board.Run({});
    EXPECT_EQ(run.exitCode, 0);
    // With ZMTMSG.2 gone the program falls back to ZMTMSG.0, which this board does not have
    // either, so the fallback is the name reported.
    const std::string fallback = board.home + "/ZMTMSG.0";
    EXPECT_NE(run.output.find("!  Cannot locate " + fallback + "\n"), std::string::npos) << run.output;
    EXPECT_NE(board.Read("zemot/ZEMOT.LOG").find(" : Unable to find " + fallback + " used Default\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadUserDrops(board).size(), 1u);  // the drop was counted before
    EXPECT_FALSE(board.Exists("HUDSON/MSGINFO.BBS"));
}

TEST(CarrierNotice, PostedIntoTheUsersJamBase) {
    struct Case {
        const char* what;
        std::vector<std::string> config;
        // Both values keep the low bits 5, private and local; the high bit tells a local message
        // from netmail.
        uint32_t attributes;
        std::string textStart;
        const char* address;  // of both address subfields; nullptr for none
    };
    const Case cases[] = {
        {"local", {}, 0x00800005, "\x01MSGID: 0:0/0 ", nullptr},
        {"netmail", {"NET", "NODE=2:250/3.7", "MAILPATH=C:\\MAIL"}, 0x02000005, "\x01MSGID: 2:250/3 ", "2:250/3.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        std::vector<std::string> config{"USERBASETYPE=J", "USERBOARD=003", "USERMSGBASE=C:\\JAM\\NOTICES"};
        config.insert(config.end(), c.config.begin(), c.config.end());
        LayOutDroppedCaller(board, config);
        board.Write("JAM/.keep", "");
        // The base must exist before the run. The program creates a missing Hudson base but
        // refuses a missing JAM base.
        WriteEmptyJamBase(board.root + "/JAM/NOTICES", 1);
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find(Shown("\xFE  Message #1 Saved...")), std::string::npos) << run.output;

        JamBase base = ReadJamBase(board.root + "/JAM/NOTICES");
        // Checked before anything else, since the remaining fields mean nothing if the base could
        // not be read.
        ASSERT_EQ(base.error, "");
        EXPECT_EQ(base.activeMessages, 1u);
        EXPECT_EQ(base.modCounter, 1u);
        ASSERT_EQ(base.messages.size(), 1u);
        const JamMessage& message = base.messages[0];
        EXPECT_EQ(message.number, 1u);
        // The file's fixed header takes 1024 bytes, so the first message header starts right
        // behind it.
        EXPECT_EQ(message.headerOffset, 1024u);
        // The index holds the CRC of the lower-cased name, which lets a reader find John Doe
        // whatever the case.
        EXPECT_EQ(message.indexCrc, LowerCaseCrc32("John Doe"));
        EXPECT_EQ(message.attributes, c.attributes);
        EXPECT_EQ(message.msgIdCrc, 0xFFFFFFFFu);  // the MSGID line travels in the text
        // The ids are 3 for the receiver, 2 for the sender, 6 for the subject, 1 for the
        // destination address and 0 for the origin address. Their order is part of the check.
        std::vector<JamSubfield> expected{{3, "John Doe"}, {2, "Sysop Person"}, {6, "Your connection dropped"}};
        if (c.address) {
            expected.push_back({1, c.address});
            expected.push_back({0, c.address});
        }
        std::vector<JamSubfield> headerFields(message.subfields.begin(), message.subfields.end());
        std::vector<JamSubfield> pid;
        // Takes the PID subfield (id 7) out of the list, so that its place among the others does
        // not matter. The predicate copies the field before it is erased.
        std::erase_if(headerFields, [&](const JamSubfield& field) {
            if (field.id != 7) return false;
            pid.push_back(field);
            return true;
        });
        EXPECT_EQ(headerFields, expected);
        EXPECT_EQ(pid, (std::vector<JamSubfield>{{7, "ZEMOT 1.05"}}));
        ASSERT_EQ(message.text.rfind(c.textStart, 0), 0u) << message.text;
        const std::string rest = message.text.substr(c.textStart.size());
        ASSERT_TRUE(std::regex_search(rest, std::regex("^[0-9a-f]{8}\r"))) << message.text;
        // Unlike in the Hudson base, the text ends with the box: the PID is a subfield here, and
        // the address subfields carry the point.
        EXPECT_EQ(rest.substr(9), "Hello John,\r\ryou dropped carrier at 22:01:00 on Sun,20-Dec-26.\r"
                                  "-- Sysop Person of The Sample Board\r" + kCreatedBy);
    }
}

// The template is opened by its name, never searched for: a program
// directory whose entries cannot be read still gives the notice. A template
// that is there but cannot be opened is reported and nothing is posted
// (never a notice silently not posted); the run goes on.
TEST(CarrierNotice, TheTemplateIsOpenedByItsNameAndAFailedOpenIsReported) {
    if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot inject faults here";
    const std::vector<std::string> config{"USERBASETYPE=H", "USERBOARD=003", "USERMSGBASE=C:\\HUDSON"};
    {
        SCOPED_TRACE("every read of the program's directory fails");
        Board board;
        LayOutDroppedCaller(board, config);
        // The fault hits directory listing alone, and only for the program's directory. Opening a
        // file there by name still works, so a notice that depended on a listing would fail here.
        board.wrapper = {kStrace, "-f", "-o", "/dev/null", "-P", board.home, "-e", "trace=getdents64",
                         "-e", "inject=getdents64:error=EIO"};
        board.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under a tracer
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectShownInOrder(run.output, {"\xFE  Using message file: " + board.home + "/ZMTMSG.2",
                                        "\xFE  Message #1 Saved..."});
    }
    {
        SCOPED_TRACE("the template cannot be opened");
        Board board;
        LayOutDroppedCaller(board, config);
        // A FIFO in its place: there, but no plain file to be read.
        std::remove(board.Path("zemot/ZMTMSG.2").c_str());
        ASSERT_EQ(mkfifo(board.Path("zemot/ZMTMSG.2").c_str(), 0644), 0);
        RunResult run = board.Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The posting step is announced before the template is opened, so the error follows that
        // line.
        ExpectShownInOrder(run.output, {"\xFE  Posting Carrier Drop Notice message to John Doe ",
                                        "!  Unable to open msg text file: " + board.home + "/ZMTMSG.2"});
        EXPECT_EQ(run.output.find("Saved"), std::string::npos) << run.output;
        EXPECT_FALSE(board.Exists("HUDSON/MSGINFO.BBS"));
    }
}
