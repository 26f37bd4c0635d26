// Debian's crashmail reads back the JAM bases the JAM kind wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "msgbase/jam_area.h"
#include "support/board_fixture.h"
#include "support/crashmail_reader.h"
#include "support/jam_base_reader.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

class JamCrashmailTest : public ::testing::Test {
protected:
    Board board;
    std::string base = board.root + "/jam/MAIL";
    std::string view = board.root + "/view/MAIL";  // the same files as crashmail names them
    CurrentDirectoryScope inWork{board.work};

    void SetUp() override {
        if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
        JamArea jam(base);
        ASSERT_EQ(jam.CreateArea(), 0);
        LinkWithLowerCaseExtensions(board.root + "/jam", board.root + "/view");
    }

    // The posting code's steps: text lines first, then the header.
    uint32_t Post(MessageKind kind, const std::string& to, const std::string& body) {
        MessageAreaRef area;
        EXPECT_TRUE(OpenMessageArea(area, "J" + base));
        if (!area) return 0;
        NoticeSteps steps;
        steps.kind = kind;
        steps.orig = {2, 200, 108, 7};
        steps.dest = {1, 100, 2, 3};
        steps.msgIdLine = "\x01MSGID: 2:200/108 0badcafe";
        steps.from = "Zemot Sysop";
        steps.to = to;
        steps.subject = "Carrier drop report";
        StartNotice(*area, steps);
        DraftOf(*area).WriteText(body);
        FinishNotice(*area, steps);
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
        uint32_t number = DraftOf(*area).GetMessageNumber();
        CloseMessageArea(area);
        return number;
    }
};

// Long enough to spill; its stored length holds no byte of 0x80 or more,
// which Debian's amd64 crashmail misreads (CrashmailReadsJamLength).
std::string LongBody() {
    std::string body;
    for (int line = 1; body.size() < 9000; ++line)
        body += "Line " + std::to_string(line) + " of a report that spills out of the text buffer.\r";
    return body;
}

TEST_F(JamCrashmailTest, CrashmailExportsTheNetmailWithItsHeaderSubfieldsAndLongText) {
    CrashmailSite site(board.root + "/crashmail", {"NETMAIL \"NETMAIL\" 2:200/108.7 JAM \"" + view + "\""});
    const std::string body = LongBody();
    // One message: Debian's amd64 crashmail steps through .JDX 16 bytes a
    // record (two 8-byte longs) where JAM's records are 8, so of a base it
    // reads messages 1, 3, 5... only; the first is found whatever the step.
    ASSERT_EQ(Post(kNetmailMessage, "John Doe", body), 1u);
    const JamBase written = ReadJamBase(base);
    ASSERT_EQ(written.messages.size(), 1u);
    ASSERT_TRUE(CrashmailReadsJamLength(written.messages[0].textLength)) << written.messages[0].textLength;

    std::string output = site.Run("crashmail", "SCAN");
    EXPECT_NE(output.find("1 message exported"), std::string::npos) << output;
    std::vector<PackedMessage> packets = site.Packets();
    ASSERT_EQ(packets.size(), 1u) << output;
    const PackedMessage& m = packets[0];
    // The JAM date keeps no seconds.
    EXPECT_EQ(HeaderSummary(m),
              "\"Zemot Sysop\" > \"John Doe\" \"Carrier drop report\" 31 Dec 99  23:59:00 200/108 > 100/2 private");
    // The addresses and the PID came from subfields, the MSGID line and the
    // body from the text.
    EXPECT_EQ(WithoutViaLines(m.text), "\x01PID: ZEMOT 1.05\r\x01INTL 1:100/2 2:200/108\r\x01" "FMPT 7\r\x01TOPT 3\r"
                                       "\x01MSGID: 2:200/108 0badcafe\r" + body);
}

TEST_F(JamCrashmailTest, CrashmailAndTheJamKindAppendToOneBase) {
    CrashmailSite site(board.root + "/crashmail", {"AREA \"LOCAL\" 2:200/108.7 JAM \"" + view + "\""});
    ASSERT_EQ(Post(kLocalMessage, "John Doe", "First notice\r"), 1u);

    // crashmail tosses a message of its own into the base...
    std::ofstream(board.root + "/text.txt") << "Tossed by crashmail\n";
    site.Run("crashwrite", "DIR " + site.inbound + " FROMNAME \"Far Away\" FROMADDR " + CrashmailSite::kUplink +
                               " TONAME \"All\" SUBJECT \"Hello\" AREA LOCAL TEXT " + board.root +
                               "/text.txt PKTTOADDR " + CrashmailSite::kAka);
    std::string output = site.Run("crashmail", "TOSS NOSECURITY");
    EXPECT_NE(output.find("Area LOCAL -- 1 messages"), std::string::npos) << output;

    // ...and the next notice follows it.
    ASSERT_EQ(Post(kLocalMessage, "Jane Roe", "Second notice\r"), 3u);

    JamBase saved = ReadJamBase(base);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.activeMessages, 3u);
    ASSERT_EQ(saved.messages.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(saved.messages[i].number, i + 1);
    ASSERT_NE(saved.messages[1].Find(2), nullptr);
    EXPECT_EQ(*saved.messages[1].Find(2), "Far Away");
    EXPECT_NE(saved.messages[1].text.find("Tossed by crashmail"), std::string::npos);
    for (uint32_t i : {0u, 2u}) {
        const JamMessage& ours = saved.messages[i];
        EXPECT_EQ(ours.attributes, 0x00800005u) << i;
        EXPECT_EQ(ours.text.substr(ours.text.find('\r') + 1), i == 0 ? "First notice\r" : "Second notice\r");
        EXPECT_EQ(*ours.Find(3), i == 0 ? "John Doe" : "Jane Roe");
    }
}

}  // namespace
