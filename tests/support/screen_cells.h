// The cells of a terminal screen captured with its colours: what stands at a
// row and column, and in which PC colour attribute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenCell {
    std::string glyph = " ";  // one character, UTF-8
    uint8_t attribute = 7;    // foreground | background << 4 | blink << 7
};

class ScreenCells {
public:
    // `styled` is the output of tmux's capture-pane -p -e.
    explicit ScreenCells(const std::string& styled);
    // Row and column counted from 1; a cell off the screen is a blank.
    ScreenCell At(int column, int row) const;
    // `length` characters from the position.
    std::string Text(int column, int row, size_t length) const;
    // True when all `length` cells from the position have the attribute.
    bool AllIn(int column, int row, size_t length, uint8_t attribute) const;

private:
    std::vector<std::vector<ScreenCell>> rows_;
};
