#include "msgbase/message_area.h"

#include <gtest/gtest.h>

#include <deque>

#include "msgbase/fts_dir_area.h"
#include "msgbase/hudson_area.h"
#include "msgbase/jam_area.h"
#include "support/board_fixture.h"
#include "support/jam_base_reader.h"

TEST(MessageAreaFactory, KindLetterInEitherCase) {
    MessageAreaRef area;
    for (const char* id : {"H001C:\\MSGBASE", "h001C:\\MSGBASE"}) {
        ASSERT_TRUE(MakeMessageArea(area, id)) << id;
        EXPECT_NE(dynamic_cast<HudsonArea*>(area.get()), nullptr) << id;
    }
    for (const char* id : {"JC:\\JAM\\LOCAL", "jC:\\JAM\\LOCAL"}) {
        ASSERT_TRUE(MakeMessageArea(area, id)) << id;
        EXPECT_NE(dynamic_cast<JamArea*>(area.get()), nullptr) << id;
    }
    for (const char* id : {"FC:\\NETMAIL", "fC:\\NETMAIL"}) {
        ASSERT_TRUE(MakeMessageArea(area, id)) << id;
        EXPECT_NE(dynamic_cast<FtsDirArea*>(area.get()), nullptr) << id;
    }
    for (const char* id : {"X001C:\\MSGBASE", "", "x", "1H"}) {
        ASSERT_TRUE(MakeMessageArea(area, "H001"));
        EXPECT_FALSE(MakeMessageArea(area, id)) << id;
        EXPECT_EQ(area, nullptr) << id;
        EXPECT_FALSE(OpenMessageArea(area, id)) << id;
        EXPECT_EQ(area, nullptr) << id;
    }
}

TEST(MessageAreaFactory, PlaceIsTheWholeRemainder) {
    EXPECT_EQ(AreaIdPlace("jC:\\JAM\\LOCAL"), "C:\\JAM\\LOCAL");
    EXPECT_EQ(AreaIdPlace("J"), "");
    EXPECT_EQ(AreaIdPlace(""), "");
    const std::string longPlace(200, 'd');
    EXPECT_EQ(AreaIdPlace("F" + longPlace), longPlace);  // host paths are never cut
}

TEST(MessageAreaFactory, KindsOpenBasesBehindLongHostPaths) {
    Board board;
    std::string deep = board.root;
    while (deep.size() < 150) deep += "/a-directory-of-the-board";
    board.Write(deep.substr(board.root.size() + 1) + "/.keep", "");
    WriteEmptyJamBase(deep + "/notices", 1);
    for (const std::string& id : {"J" + deep + "/notices", "F" + deep, "H001" + deep}) {
        SCOPED_TRACE(id);
        MessageAreaRef area;
        ASSERT_TRUE(OpenMessageArea(area, id));
        area->BeginMessage();
        area->WriteLine("text");
        EXPECT_EQ(area->SaveMessage(), 0);
        EXPECT_EQ(area->GetMessageNumber(), id[0] == 'F' ? 2u : 1u);  // 1.msg is the tossers' own
        CloseMessageArea(area);
    }
    EXPECT_EQ(ReadJamBase(deep + "/notices").messages.size(), 1u);
    EXPECT_TRUE(board.Exists(deep.substr(board.root.size() + 1) + "/2.msg"));
    EXPECT_TRUE(board.Exists(deep.substr(board.root.size() + 1) + "/MSGHDR.BBS"));
}

TEST(MessageAreaFactory, OpenAndClose) {
    MessageAreaRef area;
    EXPECT_FALSE(CloseMessageArea(area));
    EXPECT_EQ(area, nullptr);

    Board board;
    // A refused open leaves no object behind.
    EXPECT_FALSE(OpenMessageArea(area, "H000" + board.root));
    EXPECT_EQ(area, nullptr);
    ASSERT_TRUE(OpenMessageArea(area, "H001" + board.root));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(CloseMessageArea(area));
    EXPECT_EQ(area, nullptr);
}

namespace {

// A kind that keeps its text in memory and reads back scripted lines, to
// show the bodies every kind inherits.
class ScriptedArea : public MessageArea {
public:
    void AssignArea(const std::string&) override {}
    uint16_t OpenArea() override { return 0; }
    uint16_t CloseArea() override { return 0; }
    void WriteChar(char c) override { text += c; }
    std::string ReadLine(int) override {
        std::string line = lines.front();
        lines.pop_front();
        return line;
    }
    bool TextEnded() override { return lines.empty(); }
    uint32_t GetMessageNumber() override { return found ? current : 0; }
    uint32_t GetHighNumber() override { return 9; }
    void SeekFrom(uint32_t number) override {
        current = number;
        found = number <= highestPresent;
    }
    void SeekPrevious() override {
        current = highestPresent;
        found = highestPresent != 0;
    }
    bool SeekFound() override { return found; }

    std::string text;
    std::deque<std::string> lines;
    uint32_t highestPresent = 0, current = 0;
    bool found = false;
};

}  // namespace

TEST(MessageAreaDefaults, InheritedBodies) {
    ScriptedArea area;
    area.WriteKludge("\x01PID: X");
    area.WriteLine("hi");
    EXPECT_EQ(area.text, "\x01PID: X\rhi\r");  // the control line is an ordinary line

    area.lines = {"\x01MSGID: 1", "\x01PID: X", "body", "tail"};
    EXPECT_EQ(area.ReadTextLine(80), "body");
    area.lines = {"\x01ONLY"};
    EXPECT_EQ(area.ReadTextLine(80), "\x01ONLY");  // the text ended on a control line

    area.highestPresent = 7;
    EXPECT_EQ(area.GetHighestActive(), 7u);
    EXPECT_EQ(area.GetMessageId(), 7u);
    area.highestPresent = 0;
    EXPECT_EQ(area.GetHighestActive(), 0u);

    // Operations that nothing calls report failure, false or 0.
    EXPECT_NE(area.CreateArea(0, 0), 0);
    EXPECT_NE(area.SaveMessage(), 0);
    EXPECT_NE(area.DeleteMessage(), 0);
    EXPECT_FALSE(area.AreaExists());
    EXPECT_FALSE(area.GetAuxFlag());
    EXPECT_EQ(area.GetReplyNext(), 0u);
    EXPECT_EQ(area.GetBoardNumber(), 0u);
}
