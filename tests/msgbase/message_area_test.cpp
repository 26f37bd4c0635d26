/*
 * Turns area ids into message areas and saves through them. The first letter of an id picks the
 * kind and the remainder is its place, which for the Hudson kind starts with a three-digit board
 * number. Opening fills the caller's reference and closing empties it, and a failed make or open
 * must leave it null.
 */
#include "msgbase/message_area.h"

#include <gtest/gtest.h>

#include "msgbase/fts_dir_area.h"
#include "msgbase/hudson_area.h"
#include "msgbase/jam_area.h"
#include "support/board_fixture.h"
#include "support/jam_base_reader.h"
#include "support/message_draft.h"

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
        // The reference is filled first, so that the null checked below shows that the failed call
        // dropped the earlier area.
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
    // An empty id has no letter to skip and gives an empty place.
    EXPECT_EQ(AreaIdPlace(""), "");
    const std::string longPlace(200, 'd');
    EXPECT_EQ(AreaIdPlace("F" + longPlace), longPlace);  // host paths are never cut
}

TEST(MessageAreaFactory, KindsOpenBasesBehindLongHostPaths) {
    Board board;
    std::string deep = board.root;
    while (deep.size() < 150) deep += "/a-directory-of-the-board";
    // The name is cut to be relative to the board's root; the file is there for the sake of its
    // directories, which the bases below need.
    board.Write(deep.substr(board.root.size() + 1) + "/.keep", "");
    WriteEmptyJamBase(deep + "/notices", 1);
    // The three kinds share one directory: JAM by a base name in it, the others by the directory
    // itself.
    for (const std::string& id : {"J" + deep + "/notices", "F" + deep, "H001" + deep}) {
        SCOPED_TRACE(id);
        MessageAreaRef area;
        ASSERT_TRUE(OpenMessageArea(area, id));
        DraftOf(*area).BeginMessage();
        DraftOf(*area).WriteLine("text");
        EXPECT_EQ(DraftOf(*area).SaveMessage(), 0);
        EXPECT_EQ(DraftOf(*area).GetMessageNumber(), id[0] == 'F' ? 2u : 1u);  // 1.msg is the tossers' own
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
    // The same directory opens as board 001, so it was the number 000 that was refused.
    ASSERT_TRUE(OpenMessageArea(area, "H001" + board.root));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(CloseMessageArea(area));
    EXPECT_EQ(area, nullptr);
}
