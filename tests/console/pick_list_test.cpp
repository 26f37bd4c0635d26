// The pick list and the number entry as state machines: keys in, the state
// of the screen out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/entry_prompt.h"
#include "console/pick_list.h"

namespace {

using namespace console;

// The sums keep extended keys apart from plain characters, so kUp can stand in the same key list
// as 'b', 13 or 27.
const int kUp = kExtendedKey + kScanUp, kDown = kExtendedKey + kScanDown, kPgUp = kExtendedKey + kScanPageUp,
          kPgDn = kExtendedKey + kScanPageDown, kHome = kExtendedKey + kScanHome, kEnd = kExtendedKey + kScanEnd,
          kLeft = kExtendedKey + kScanLeft, kRight = kExtendedKey + kScanRight;

// The window counts below depend on this box. The frame takes its top and bottom rows, so 15 - 8 -
// 1 = 6 items show at a time. The blank in hotKeys makes the space bar end with HotKey instead of
// starting a search. A change to top or bottom shifts nearly every firstShown expected below.
PickListLayout ViewerLayout() {
    PickListLayout layout;
    layout.left = 15;
    layout.top = 8;
    layout.right = 55;
    layout.bottom = 15;
    layout.hotKeys = " ";
    return layout;
}

}  // namespace

TEST(PickList, KeysMoveTheHighlightAndScroll) {
    const std::vector<std::string> names = {"  Alice", "Bob", " bill", "Carl", "Dora", "Bert", "Eve", "Fred",
                                            "Gina",    "Hal"};
    // Items are numbered from 1 while the vector starts at 0, so item 1 is "  Alice".
    auto text = [&](uint32_t item) { return names[item - 1]; };
    struct Case {
        const char* what;
        uint32_t count, start;
        std::vector<int> keys;
        uint32_t highlighted, firstShown;
        PickOutcome last;
    };
    // With ten items and six lines the window can start no lower than 10 - 6 + 1 = 5. A page moves
    // highlight and window by six, each stopped at its limit: from item 1, PgDn gives highlight 7
    // but window 5, not 7. Starting at 9 puts that item on the last line, so the window begins at
    // 9 - 5 = 4. Letters search from the item after the highlight: 'b' from 6 passes 7 to 10 and
    // 1, then stops at 2, "Bob".
    const Case cases[] = {
        {"start", 10, 1, {}, 1, 1, PickOutcome::Stay},
        {"start past the end is the first", 10, 11, {}, 1, 1, PickOutcome::Stay},
        {"start far down shows it on the last line", 10, 9, {}, 9, 4, PickOutcome::Stay},
        {"up at the top stays", 10, 1, {kUp}, 1, 1, PickOutcome::Stay},
        {"down within the window", 10, 1, {kDown, kDown}, 3, 1, PickOutcome::Stay},
        {"down past the window scrolls one", 10, 1, {kDown, kDown, kDown, kDown, kDown, kDown}, 7, 2,
         PickOutcome::Stay},
        {"down at the bottom stays", 10, 10, {kDown}, 10, 5, PickOutcome::Stay},
        {"page down", 10, 1, {kPgDn}, 7, 5, PickOutcome::Stay},
        {"page down twice stops at the end", 10, 1, {kPgDn, kPgDn}, 10, 5, PickOutcome::Stay},
        {"page up from the end", 10, 10, {kPgUp}, 4, 1, PickOutcome::Stay},
        {"end then home", 10, 1, {kEnd, kHome}, 1, 1, PickOutcome::Stay},
        {"end", 10, 3, {kEnd}, 10, 5, PickOutcome::Stay},
        {"left and right do nothing", 10, 3, {kLeft, kRight}, 3, 1, PickOutcome::Stay},
        {"a letter, without case and leading blanks", 10, 1, {'b'}, 2, 1, PickOutcome::Stay},
        {"the next one with that letter", 10, 2, {'B'}, 3, 1, PickOutcome::Stay},
        {"and on, wrapping past the last", 10, 6, {'b'}, 2, 1, PickOutcome::Stay},
        {"a letter far down scrolls", 10, 1, {'h'}, 10, 5, PickOutcome::Stay},
        {"no item with it: the highlight stays", 10, 4, {'z'}, 4, 1, PickOutcome::Stay},
        {"the only one with it stays", 10, 5, {'d'}, 5, 1, PickOutcome::Stay},
        {"fewer items than lines", 3, 1, {kEnd, kPgDn}, 3, 1, PickOutcome::Stay},
        {"enter", 10, 4, {kDown, 13}, 5, 1, PickOutcome::Chosen},
        {"esc", 10, 4, {27}, 4, 1, PickOutcome::Left},
        {"the space bar is the hot key", 10, 4, {' '}, 4, 1, PickOutcome::HotKey},
        {"a key of no list", 10, 4, {kExtendedKey, kExtendedKey + kScanInsert, 9}, 4, 1, PickOutcome::Stay},
    };
    const PickListLayout layout = ViewerLayout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickListState state;
        ASSERT_TRUE(StartPickList(state, layout, c.count, c.start));
        EXPECT_EQ(state.lines, 6u);
        PickOutcome outcome = PickOutcome::Stay;
        // Each key overwrites the outcome, so only the last key's is compared; with no keys it
        // remains Stay.
        for (int key : c.keys) outcome = PickListKey(state, layout, key, text);
        EXPECT_EQ(state.highlighted, c.highlighted);
        EXPECT_EQ(state.firstShown, c.firstShown);
        EXPECT_EQ(outcome, c.last);
    }
}

TEST(PickList, TheSearchAsksForTheItemsItPassesAndAWindowThatCannotBeMade) {
    PickListState state;
    const PickListLayout layout = ViewerLayout();
    // Starting one short of the end makes the search cross the wrap after a single item. The huge
    // count would expose a search or a move that fetched every text.
    ASSERT_TRUE(StartPickList(state, layout, 1000000, 999999));
    std::vector<uint32_t> asked;
    auto text = [&](uint32_t item) {
        asked.push_back(item);
        return std::string(item == 2 ? "Match" : "Other");
    };
    PickListKey(state, layout, 'm', text);
    EXPECT_EQ(state.highlighted, 2u);
    // The order proves that the search begins after the highlight, wraps from the last item to 1
    // and stops at the first match.
    EXPECT_EQ(asked, (std::vector<uint32_t>{1000000, 1, 2}));
    asked.clear();
    PickListKey(state, layout, kEnd, text);  // a move asks for no text
    EXPECT_TRUE(asked.empty());
    // End puts item 1000000 on the sixth line, so the first line shows 999995.
    EXPECT_EQ(state.firstShown, 1000000u - 5);

    // Each layout breaks one limit: a left edge before column 1, a right edge past column 80, a
    // bottom past row 25, and edges at 15 and 16 with no column between them for text.
    for (const PickListLayout& bad : {PickListLayout{0, 8, 55, 15, 3, 0x30, ""}, PickListLayout{15, 8, 81, 15, 3, 0x30, ""},
                                      PickListLayout{15, 8, 55, 26, 3, 0x30, ""}, PickListLayout{15, 8, 16, 15, 3, 0x30, ""}})
        EXPECT_FALSE(StartPickList(state, bad, 10, 1));
    EXPECT_FALSE(StartPickList(state, layout, 0, 1));  // no items
    // Rows 8 and 9 are both frame, leaving 9 - 8 - 1 = 0 lines for items, and the refusal comes
    // back as -1.
    EXPECT_EQ(RunPickList(PickListLayout{15, 8, 55, 9, 3, 0x30, ""}, 10, 1, text, nullptr), -1);
}

TEST(NumberEntry, KeysEditTheField) {
    struct Case {
        const char* what;
        uint32_t start;
        std::string keys;
        std::string field;
        EntryOutcome last;
        uint32_t value;
    };
    // In "then mended" Enter refuses 65536 but keeps it editable: backspace leaves 6553, the 4
    // makes 65534, and the second Enter accepts it. A start value gives way to a first digit, yet
    // a first backspace edits it, so 77 becomes 7. An emptied field reads as 0.
    const Case cases[] = {
        {"shows the start value", 0, "", "0    ", EntryOutcome::Editing, 0},
        {"the first digit replaces it", 0, "4", "4    ", EntryOutcome::Editing, 4},
        {"digits follow", 0, "42\r", "42   ", EntryOutcome::Accepted, 42},
        {"at most the width", 0, "1234567", "12345", EntryOutcome::Editing, 12345},
        {"the top of the range", 0, "65535\r", "65535", EntryOutcome::Accepted, 65535},
        {"past it: refused, the field goes on", 0, "65536\r", "65536", EntryOutcome::Refused, 65536},
        {"then mended", 0, "65536\r\b4\r", "65534", EntryOutcome::Accepted, 65534},
        {"enter at once takes the start value", 0, "\r", "0    ", EntryOutcome::Accepted, 0},
        {"backspace keeps the rest", 77, "\b", "7    ", EntryOutcome::Editing, 7},
        {"all gone is zero", 7, "\b\r", "0    ", EntryOutcome::Accepted, 0},
        {"leading zeros fall", 0, "\b007\r", "7    ", EntryOutcome::Accepted, 7},
        {"other keys do nothing", 0, "x- 3", "3    ", EntryOutcome::Editing, 3},
        {"esc abandons", 0, "12\x1b", "12   ", EntryOutcome::Abandoned, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The width of 5 and the top of 65535 are separate limits: 99999 would fit the field and
        // still be out of range, so the range is checked at Enter, not while typing.
        NumberEntry entry = StartNumberEntry("New Count: ", 5, c.start, 0, 65535);
        EntryOutcome outcome = EntryOutcome::Editing;
        for (char key : c.keys) outcome = NumberEntryKey(entry, static_cast<unsigned char>(key));
        EXPECT_EQ(NumberEntryField(entry), c.field);
        EXPECT_EQ(outcome, c.last);
        // The value is not clamped or reset: it is 65536 after a refusal and 12 after Esc, so a
        // caller has to look at the outcome first.
        EXPECT_EQ(NumberEntryValue(entry), c.value);
    }
}
