// Debian's crashmail reads back the *.MSG netmail the FTS-0001 kind wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "msgbase/fts_dir_area.h"
#include "support/board_fixture.h"
#include "support/crashmail_reader.h"
#include "support/message_draft.h"
#include "support/notice_steps.h"

namespace fs = std::filesystem;

namespace {

TEST(FtsCrashmail, CrashmailExportsTheNetmailWithItsHeaderAndControlLines) {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    Board board;
    const std::string directory = board.root + "/netmail";
    fs::create_directories(directory);
    // crashmail keeps its high-water mark in 1.msg and never exports it: the
    // first message into the directory is 2.msg, and crashmail sends it.
    for (const char* subject : {"Carrier drop report"}) {
        MessageAreaRef area;
        ASSERT_TRUE(OpenMessageArea(area, "F" + directory));
        NoticeSteps steps;
        steps.kind = kNetmailMessage;
        steps.orig = {2, 200, 108, 7};
        steps.dest = {1, 100, 2, 3};
        steps.msgIdLine = "\x01MSGID: 2:200/108 0badcafe";
        steps.from = "Zemot Sysop";
        steps.to = "The Sysop";
        steps.subject = subject;
        StartNotice(*area, steps);
        DraftOf(*area).WriteLine("Drops since the last zap:");
        DraftOf(*area).WriteLine("John Doe, 12-31-99 23:59");
        FinishNotice(*area, steps);
        ASSERT_EQ(DraftOf(*area).SaveMessage(), 0);
        CloseMessageArea(area);
    }
    const std::string view = board.root + "/view";
    LinkWithLowerCaseExtensions(directory, view);
    CrashmailSite site(board.root + "/crashmail", {"NETMAIL \"NETMAIL\" 2:200/108.7 MSG \"" + view + "\""});

    std::string output = site.Run("crashmail", "SCAN");
    EXPECT_NE(output.find("1 message exported"), std::string::npos) << output;
    std::vector<PackedMessage> packets = site.Packets();
    ASSERT_EQ(packets.size(), 1u) << output;
    const PackedMessage& m = packets[0];
    EXPECT_EQ(HeaderSummary(m),
              "\"Zemot Sysop\" > \"The Sysop\" \"Carrier drop report\" 31 Dec 99  23:59:30 200/108 > 100/2 private");
    EXPECT_EQ(WithoutViaLines(m.text),
              "\x01" "FMPT 7\r\x01TOPT 3\r\x01INTL 1:100/2 2:200/108\r\x01MSGID: 2:200/108 0badcafe\r"
              "Drops since the last zap:\rJohn Doe, 12-31-99 23:59\r\x01PID: ZEMOT 1.05\r");

    // crashmail marked the exported message sent, in place, at the attribute
    // offset of the stored header.
    std::string stored = board.Read("netmail/2.msg");
    ASSERT_GT(stored.size(), 188u);
    EXPECT_EQ(static_cast<unsigned char>(stored[186]), 0x09);  // private and sent
    EXPECT_EQ(static_cast<unsigned char>(stored[187]), 0x01);  // local
}

}  // namespace
