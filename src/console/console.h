// The text console: CP437 text, PC colour attributes, a text window, screen
// positions and keys. On a terminal these become escape sequences and raw
// key reads; otherwise only the text is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace console {

// Colour attributes of the 16-colour PC palette used by the program.
enum Color : uint8_t {
    kCyan = 3,
    kLightGray = 7,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kYellow = 14,
    kWhite = 15,
    kBlinkingLightRed = 140,
};

// Keys that arrive as their character code.
enum KeyCode : int { kKeyBackspace = 8, kKeyEnter = 13, kKeyEsc = 27, kKeyDelete = 127 };

// Extended keys arrive as kExtendedKey + the PC scan code.
constexpr int kExtendedKey = 0x100;
enum ScanCode : int {
    kScanHome = 71, kScanUp = 72, kScanPageUp = 73, kScanLeft = 75, kScanRight = 77,
    kScanEnd = 79, kScanDown = 80, kScanPageDown = 81, kScanInsert = 82, kScanDelete = 83,
};

void Initialize();  // notes whether the output is a terminal
bool IsTerminal();

void ClearScreen();
// Confines later output to rows top..bottom (1-based); columns are full width.
void SetWindow(int left, int top, int right, int bottom);
void SetColor(uint8_t attribute);
uint8_t CurrentColor();
// The colour the screen had when the program started.
void RestoreNormalColor();

void Write(const std::string& text);      // CP437 bytes
// Text from outside (a caller's name or handle): every byte is shown as the
// glyph the DOS screen shows, so that none of it acts, not even the bell,
// backspace, line feed and carriage return that act in the program's text.
void WriteGlyphs(const std::string& text);
void WriteLine(const std::string& text = std::string());
// A line of the program's text that holds a caller's name: `before` and
// `after` as Write shows them, the name as WriteGlyphs does.
void WriteLineWithName(const std::string& before, const std::string& name, const std::string& after = std::string());
// Absolute positions on the 80 x 25 screen, row and column from 1.
void GotoScreen(int column, int row);
// The text at an absolute position in the colour; the colour stays set.
void WriteAt(int column, int row, uint8_t attribute, const std::string& text);
// Clears the working area (the text window) and puts the cursor at its top.
void ClearWindow();
// Output between BeginBatch and EndBatch reaches the terminal in one write
// when the outermost batch ends (or before a key is waited for, or at the
// end of the run), so that each change of a screen is drawn whole.
void BeginBatch();
void EndBatch();
void ClearToEndOfLine();
void Beep();
void Tone(int frequency, int milliseconds);

// Keys: the queue of pushed keys first, then the keyboard.
bool KeyWaiting();
// Blocks for a key; at the end of input it calls the end-of-input handler.
int ReadKey();
// Pushes a key into the 15-key input queue; a full queue drops it.
bool PushKey(int key);
void DiscardWaitingKeys();
void Delay(int milliseconds);

// Called when a blocking key read meets the end of standard input.
void SetEndOfInputHandler(void (*handler)());

// Puts the terminal back as it was: window, colours, input mode.
void Shutdown();

// The key of a terminal sequence whose Esc was just read: cursor and paging
// keys (with or without modifiers) as kExtendedKey + their scan code, any
// other sequence as kExtendedKey alone, so that no list takes it for Esc.
// `next(waitMs)` gives the following bytes (-1: none came). A byte read but
// not part of the sequence comes back in `leftOver` (else -1).
int DecodeEscapeSequence(const std::function<int(int)>& next, int& leftOver);

// CP437 text as UTF-8: BEL, BS, LF and CR pass unchanged; every other byte,
// control bytes and ESC included, becomes the glyph the DOS screen shows.
std::string Cp437ToUtf8(const std::string& text);

}  // namespace console
