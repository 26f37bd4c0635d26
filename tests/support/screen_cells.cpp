/*
 * Turns a captured terminal screen with its colour sequences into rows of cells, each holding one
 * character and its PC attribute byte. The constructor does the parsing in one pass: a pen carries
 * the current colours, SGR sequences change it, and each character is stored with the pen's
 * attribute at that moment. The pen lives across line ends, so a colour set on one row still holds
 * on the next. The lookups then work on the finished rows.
 */
#include "support/screen_cells.h"

#include <sstream>

namespace {

// ANSI colour order to the PC palette.
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Pen {
    uint8_t foreground = 7, background = 0;
    bool blink = false;
    uint8_t Attribute() const {
        return static_cast<uint8_t>(foreground | (background << 4) | (blink ? 0x80 : 0));
    }
};

// Applies the codes from left to right, so a reset wipes what came before it. With "0;5;34" the
// pen is reset, blinks and takes foreground 1, giving attribute 0x81. An empty parameter counts as
// 0.
void ApplySgr(Pen& pen, const std::string& parameters) {
    std::vector<int> codes;
    std::stringstream in(parameters);
    for (std::string code; std::getline(in, code, ';');) codes.push_back(code.empty() ? 0 : std::stoi(code));
    if (codes.empty()) codes.push_back(0);
    for (int code : codes) {
        if (code == 0) pen = Pen{};
        else if (code == 5) pen.blink = true;
        else if (code == 25) pen.blink = false;
        else if (code >= 30 && code <= 37) pen.foreground = kPcOfAnsi[code - 30];
        else if (code == 39) pen.foreground = 7;
        else if (code >= 40 && code <= 47) pen.background = kPcOfAnsi[code - 40];
        else if (code == 49) pen.background = 0;
        else if (code >= 90 && code <= 97) pen.foreground = static_cast<uint8_t>(kPcOfAnsi[code - 90] + 8);
    }
}

}  // namespace

ScreenCells::ScreenCells(const std::string& styled) {
    Pen pen;
    std::vector<ScreenCell> row;
    for (size_t at = 0; at < styled.size();) {
        const unsigned char byte = static_cast<unsigned char>(styled[at]);
        if (byte == '\n') {
            rows_.push_back(row);
            row.clear();
            ++at;
        } else if (byte == 0x1b && at + 1 < styled.size() && styled[at + 1] == '[') {
            size_t end = at + 2;
            while (end < styled.size() && !(styled[end] >= 0x40 && styled[end] <= 0x7E)) ++end;
            // Sequences with another final byte are skipped and make no cell. An unfinished one
            // runs to the end of the text and ends the loop.
            if (end < styled.size() && styled[end] == 'm') ApplySgr(pen, styled.substr(at + 2, end - at - 2));
            at = end + 1;
        } else {
            // The UTF-8 lead byte tells the length, so a box-drawing character of three bytes
            // fills one column.
            size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            row.push_back({styled.substr(at, length), pen.Attribute()});
            at += length;
        }
    }
    // Keeps a last row that has no newline after it.
    if (!row.empty()) rows_.push_back(row);
}

ScreenCell ScreenCells::At(int column, int row) const {
    if (row < 1 || static_cast<size_t>(row) > rows_.size()) return {};
    const auto& cells = rows_[static_cast<size_t>(row - 1)];
    if (column < 1 || static_cast<size_t>(column) > cells.size()) return {};
    return cells[static_cast<size_t>(column - 1)];
}

std::string ScreenCells::Text(int column, int row, size_t length) const {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += At(column + static_cast<int>(i), row).glyph;
    return text;
}

// Cells off the screen count with attribute 7, and a length of 0 gives true.
bool ScreenCells::AllIn(int column, int row, size_t length, uint8_t attribute) const {
    for (size_t i = 0; i < length; ++i)
        if (At(column + static_cast<int>(i), row).attribute != attribute) return false;
    return true;
}
