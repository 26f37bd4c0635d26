/*
 * Runs a framed, scrolling list in which one item is highlighted. RunPickList loops: it draws the
 * state, reads a key and lets PickListKey change the state or end the loop. Items are numbered
 * from 1, and the state holds only numbers; texts are fetched through the callback when needed.
 * StartPickList must succeed before the other steps, since they rely on at least one item and one
 * line.
 */
#include "console/pick_list.h"

#include <algorithm>

namespace console {

namespace {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Frame characters of the DOS code page: a single line.
const char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
const char kHorizontal = '\xC4', kVertical = '\xB3';

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The highest first item that still fills the window: 30 items on 10 lines give 21, and a list
// that fits gives 1.
uint32_t LastFirstShown(const PickListState& state) {
    return state.count > state.lines ? state.count - state.lines + 1 : 1;
}

// Scrolls no further than needed to bring the highlight into view. With 10 lines showing from item
// 1, a highlight on 15 moves the first item to 6, so 15 stands on the last line.
void KeepHighlightShown(PickListState& state) {
    if (state.highlighted < state.firstShown) state.firstShown = state.highlighted;
    if (state.highlighted >= state.firstShown + state.lines) state.firstShown = state.highlighted - state.lines + 1;
    state.firstShown = std::min(state.firstShown, LastFirstShown(state));
}

// Leading spaces are skipped and only ASCII letters are matched regardless of case; a blank text
// matches nothing.
bool BeginsWith(const std::string& text, char wanted) {
    size_t at = text.find_first_not_of(' ');
    return at != std::string::npos && UpperLetter(text[at]) == UpperLetter(wanted);
}

int InnerWidth(const PickListLayout& layout) { return layout.right - layout.left - 1; }

}  // namespace

bool StartPickList(PickListState& state, const PickListLayout& layout, uint32_t count, uint32_t start) {
    if (layout.left < 1 || layout.top < 1 || layout.right > kScreenColumns || layout.bottom > kScreenRows ||
        layout.right - layout.left < 2 || layout.bottom - layout.top < 2 || count == 0)
        return false;
    state.count = count;
    // The frame takes two rows, so top 1 and bottom 25 leave 23 lines.
    state.lines = static_cast<uint32_t>(layout.bottom - layout.top - 1);
    state.highlighted = (start >= 1 && start <= count) ? start : 1;
    state.firstShown = 1;
    KeepHighlightShown(state);
    return true;
}

PickOutcome PickListKey(PickListState& state, const PickListLayout& layout, int key, const ItemText& text) {
    // Hot keys are tested first, so one that is also a letter, Enter or Esc loses its usual
    // meaning here. The range test keeps extended keys from being cut down to a character by the
    // cast.
    if (key >= 0 && key < 256 && layout.hotKeys.find(static_cast<char>(key)) != std::string::npos)
        return PickOutcome::HotKey;
    switch (key) {
        case kKeyEnter: return PickOutcome::Chosen;
        case kKeyEsc: return PickOutcome::Left;
        case kExtendedKey + kScanUp:
            if (state.highlighted > 1) --state.highlighted;
            break;
        case kExtendedKey + kScanDown:
            if (state.highlighted < state.count) ++state.highlighted;
            break;
        case kExtendedKey + kScanPageUp:
            // Highlight and window move by the same amount, so the highlight keeps its row until
            // an end is reached. The comparison comes before the subtraction because the numbers
            // are unsigned and would wrap below zero.
            state.highlighted = state.highlighted > state.lines ? state.highlighted - state.lines : 1;
            state.firstShown = state.firstShown > state.lines ? state.firstShown - state.lines : 1;
            break;
        case kExtendedKey + kScanPageDown:
            // With 30 items on 10 lines, highlight 15 and first item 6 become 25 and 16, then 30
            // and 21 on the next page.
            state.highlighted = std::min(state.count, state.highlighted + state.lines);
            state.firstShown = std::min(LastFirstShown(state), state.firstShown + state.lines);
            break;
        case kExtendedKey + kScanHome: state.highlighted = 1; break;
        case kExtendedKey + kScanEnd: state.highlighted = state.count; break;
        default:
            if (key > 32 && key < 256 && key != 127) {
                // The next item, wrapping past the last, whose text begins
                // with the character; the highlight stays when none does.
                uint32_t item = state.highlighted;
                // At most count - 1 steps, so each other item is tried once and the search ends
                // before it returns to the highlighted one.
                for (uint32_t passed = 1; passed < state.count; ++passed) {
                    item = item == state.count ? 1 : item + 1;
                    if (BeginsWith(text(item), static_cast<char>(key))) {
                        state.highlighted = item;
                        break;
                    }
                }
            }
            break;
    }
    KeepHighlightShown(state);
    return PickOutcome::Stay;
}

void DrawPickList(const PickListState& state, const PickListLayout& layout, const ItemText& text) {
    const int width = InnerWidth(layout);
    BeginBatch();
    WriteAt(layout.left, layout.top, layout.itemColor,
            kTopLeft + std::string(static_cast<size_t>(width), kHorizontal) + kTopRight);
    for (int row = layout.top + 1; row < layout.bottom; ++row) {
        WriteAt(layout.left, row, layout.itemColor, std::string(1, kVertical));
        WriteAt(layout.right, row, layout.itemColor, std::string(1, kVertical));
    }
    WriteAt(layout.left, layout.bottom, layout.itemColor,
            kBottomLeft + std::string(static_cast<size_t>(width), kHorizontal) + kBottomRight);
    auto line = [&](uint32_t item) {
        std::string shown = item <= state.count ? text(item) : std::string();
        // Cuts a long text at the frame and pads a short one, so the row's old contents are
        // overwritten; lines past the last item are blanked the same way.
        shown.resize(static_cast<size_t>(width), ' ');
        const int row = layout.top + 1 + static_cast<int>(item - state.firstShown);
        // An item is data (a caller's name): nothing in it acts on the screen.
        GotoScreen(layout.left + 1, row);
        SetColor(item == state.highlighted ? layout.highlightColor : layout.itemColor);
        WriteGlyphs(shown);
    };
    for (uint32_t at = 0; at < state.lines; ++at)
        if (state.firstShown + at != state.highlighted) line(state.firstShown + at);
    // Drawn after the others so that the callback's last request is for the highlighted item,
    // which a callback with side effects can rely on.
    line(state.highlighted);
    GotoScreen(layout.left + 1, layout.top + 1 + static_cast<int>(state.highlighted - state.firstShown));
    SetColor(kCyan);
    EndBatch();
}

int64_t RunPickList(const PickListLayout& layout, uint32_t count, uint32_t start, const ItemText& text,
                    const std::function<void()>& hotKeyHandler) {
    PickListState state;
    if (!StartPickList(state, layout, count, start)) return -1;
    // What the hot-key handler draws after its last key and the list drawn
    // anew go out in one write.
    bool handlerDrawing = false;
    for (;;) {
        DrawPickList(state, layout, text);
        // Closes the batch opened before the handler ran. DrawPickList's own batch is nested in
        // it, so nothing is written until this outer one ends.
        if (handlerDrawing) EndBatch();
        handlerDrawing = false;
        switch (PickListKey(state, layout, ReadKey(), text)) {
            case PickOutcome::Chosen: return state.highlighted;
            case PickOutcome::Left: return 0;
            case PickOutcome::HotKey:
                // Opened before the handler draws; a key read inside the handler still writes out
                // what has been gathered so far.
                BeginBatch();
                handlerDrawing = true;
                if (hotKeyHandler) hotKeyHandler();
                break;
            case PickOutcome::Stay: break;
        }
    }
}

}  // namespace console
