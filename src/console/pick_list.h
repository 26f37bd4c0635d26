// The scrolling pick list: a framed window of items, one highlighted, moved
// by the cursor and paging keys and by the first letter of an item's text.
// The list knows its items only through a callback that gives an item's
// text when the list draws it or passes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"

namespace console {

// Colours as PC attributes: cyan on black, black on cyan.
constexpr uint8_t kCyanOnBlack = 0x03;
constexpr uint8_t kBlackOnCyan = 0x30;

struct PickListLayout {
    // The frame, at absolute screen positions; the items stand inside it.
    int left = 1, top = 1, right = 80, bottom = 25;
    uint8_t itemColor = kCyanOnBlack;
    uint8_t highlightColor = kBlackOnCyan;
    std::string hotKeys;  // keys that call the hot-key handler
};

// What the list shows: which items stand in the window, which is highlighted.
struct PickListState {
    uint32_t count = 0;        // items 1 to count
    uint32_t highlighted = 1;
    uint32_t firstShown = 1;   // the item on the window's first line
    uint32_t lines = 1;        // lines inside the frame
};

enum class PickOutcome {
    Stay,     // the list goes on (the highlight may have moved)
    HotKey,   // a hot key: the handler runs, then the list is drawn anew
    Chosen,   // Enter: the highlighted item is the result
    Left,     // Esc
};

using ItemText = std::function<std::string(uint32_t item)>;

// The state of a new list; false when the window cannot be made (a frame off
// the screen or too small, or no items). A start outside the items is 1.
bool StartPickList(PickListState& state, const PickListLayout& layout, uint32_t count, uint32_t start);

// One key.
PickOutcome PickListKey(PickListState& state, const PickListLayout& layout, int key, const ItemText& text);

// Draws the frame and the shown items, asking for the highlighted item's
// text last.
void DrawPickList(const PickListState& state, const PickListLayout& layout, const ItemText& text);

// Shows the list with `start` highlighted until Enter (the highlighted item)
// or Esc (0); -1 at once when the window cannot be made. Each screen change
// is one write to the terminal.
int64_t RunPickList(const PickListLayout& layout, uint32_t count, uint32_t start, const ItemText& text,
                    const std::function<void()>& hotKeyHandler);

}  // namespace console
