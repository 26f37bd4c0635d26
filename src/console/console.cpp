#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>

#include "base/cp437.h"
#include "platform/host_process.h"
#include "platform/terminal.h"

namespace console {

namespace {

// The control bytes that act on the console in the program's own text: bell,
// backspace, line feed and carriage return. Every other one is shown as its
// glyph, so that no text from a file or a caller can send the terminal a
// sequence; text from outside goes through WriteGlyphs, where none acts.
bool ActsOnConsole(unsigned char byte) { return byte == 7 || byte == 8 || byte == 10 || byte == 13; }

constexpr size_t kKeyQueueSize = 15;
constexpr uint8_t kStartColor = kLightGray;
constexpr int kEscapeFollowMs = 30;
// Window, cursor and colours back as the terminal had them.
const char* const kScreenReset = "\x1b" "7\x1b[r\x1b" "8\x1b[0m";

bool escapes = false;       // colours, window and positions as escape sequences
bool outputToTerminal = false;
bool keysFromTerminal = false;
bool inputEnded = false;
uint8_t currentColor = kStartColor;
int windowTop = 1;
int windowBottom = 25;
int batchDepth = 0;         // open batches: output is gathered, not written
std::string batched;
std::deque<int> keyQueue;   // pushed keys, and bytes read ahead by KeyWaiting
void (*endOfInputHandler)() = nullptr;

void Emit(const std::string& bytes) {
    if (batchDepth > 0) batched += bytes;
    else platform::WriteOutput(bytes);
}

void FlushBatch() {
    if (batched.empty()) return;
    std::string bytes;
    bytes.swap(batched);
    platform::WriteOutput(bytes);
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string SgrOf(uint8_t attribute) {
    static const int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    bool blink = (attribute & 0x80) != 0;
    int fg = kAnsiOrder[foreground & 7] + ((foreground & 8) ? 90 : 30);
    char sgr[48];
    std::snprintf(sgr, sizeof sgr, "\x1b[0%s;%d;%dm", blink ? ";5" : "", fg, 40 + kAnsiOrder[background]);
    return sgr;
}

// One byte of input, or -1 at the end of input / on a timeout.
int ReadInput(int timeoutMs) {
    if (inputEnded) return -1;
    unsigned char byte = 0;
    switch (platform::ReadInputByte(timeoutMs, byte)) {
        case platform::InputResult::Byte: return byte;
        case platform::InputResult::Timeout: return -1;
        case platform::InputResult::EndOfInput: inputEnded = true; return -1;
    }
    return -1;
}

// A byte of input that a key sequence read but did not use; it is the next
// byte of input.
int pendingInput = -1;

int ReadPendingOrInput(int timeoutMs) {
    if (pendingInput < 0) return ReadInput(timeoutMs);
    int byte = pendingInput;
    pendingInput = -1;
    return byte;
}

// The next key from the input, waiting up to `timeoutMs`; -1 when none.
int NextInputKey(int timeoutMs) {
    int byte = ReadPendingOrInput(timeoutMs);
    if (byte != 27 || !keysFromTerminal) return byte;
    int leftOver = -1;
    int key = DecodeEscapeSequence([](int waitMs) { return ReadInput(waitMs); }, leftOver);
    pendingInput = leftOver;
    return key;
}

}  // namespace

int DecodeEscapeSequence(const std::function<int(int)>& next, int& leftOver) {
    leftOver = -1;
    const int introducer = next(kEscapeFollowMs);
    if (introducer != '[' && introducer != 'O') {
        leftOver = introducer;  // a lone Esc, or Esc typed before another key
        return 27;
    }
    int number = -1;  // the first parameter of a "[" sequence
    int final = next(kEscapeFollowMs);
    if (final < 0) {
        leftOver = introducer;
        return 27;
    }
    if (introducer == '[') {
        // Parameter and intermediate bytes, then one final byte; only the
        // first parameter counts (a modifier after ";" does not).
        bool inFirstParameter = true;
        while (final >= 0x20 && final <= 0x3F) {
            if (inFirstParameter && final >= '0' && final <= '9') {
                if (number < 10000) number = (number < 0 ? 0 : number) * 10 + (final - '0');
            } else {
                inFirstParameter = false;
            }
            final = next(kEscapeFollowMs);
        }
    }
    if (final < 0x40 || final > 0x7E) {  // broken off: nothing the lists know
        leftOver = final;
        return kExtendedKey;
    }
    switch (final) {
        case 'A': return kExtendedKey + kScanUp;
        case 'B': return kExtendedKey + kScanDown;
        case 'C': return kExtendedKey + kScanRight;
        case 'D': return kExtendedKey + kScanLeft;
        case 'H': return kExtendedKey + kScanHome;
        case 'F': return kExtendedKey + kScanEnd;
        default: break;
    }
    if (introducer != '[' || final != '~') return kExtendedKey;
    switch (number) {
        case 1: case 7: return kExtendedKey + kScanHome;
        case 2: return kExtendedKey + kScanInsert;
        case 3: return kExtendedKey + kScanDelete;
        case 4: case 8: return kExtendedKey + kScanEnd;
        case 5: return kExtendedKey + kScanPageUp;
        case 6: return kExtendedKey + kScanPageDown;
        default: return kExtendedKey;
    }
}

void Initialize() {
    platform::GuardTerminalAtEveryEnd();
    outputToTerminal = platform::OutputIsTerminal();
    bool noColorSet = false;
    platform::GetEnvironment("NO_COLOR", &noColorSet);
    escapes = outputToTerminal && !noColorSet;
    platform::SetOutputReset(escapes ? kScreenReset : "");
    keysFromTerminal = platform::InputIsTerminal();
    if (keysFromTerminal) platform::EnterRawInputMode();
    currentColor = kStartColor;
    windowTop = 1;
    windowBottom = 25;
    batchDepth = 0;
    batched.clear();
    inputEnded = false;
    pendingInput = -1;
    keyQueue.clear();
}

bool IsTerminal() { return escapes; }

void ClearScreen() {
    if (escapes) Emit("\x1b[2J\x1b[H");
}

void SetWindow(int /*left*/, int top, int /*right*/, int bottom) {
    windowTop = top;
    windowBottom = bottom;
    if (escapes) Emit("\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r\x1b[" +
                      std::to_string(top) + ";1H");
}

void SetColor(uint8_t attribute) {
    currentColor = attribute;
    if (escapes) Emit(SgrOf(attribute));
}

uint8_t CurrentColor() { return currentColor; }

void RestoreNormalColor() {
    currentColor = kStartColor;
    if (escapes) Emit("\x1b[0m");
}

namespace {

// The UTF-8 of each byte as the console shows it, made once.
struct Utf8Of {
    char bytes[3];
    uint8_t length;
};

const Utf8Of* ShownBytes() {
    static Utf8Of table[256];
    static bool made = false;
    if (!made) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string out;
            const auto b = static_cast<unsigned char>(byte);
            if (b == 0) out += ' ';
            else if (b < 0x7F && (b >= 0x20 || ActsOnConsole(b))) out += static_cast<char>(b);
            else AppendUtf8(out, Cp437Character(b));
            table[byte].length = static_cast<uint8_t>(out.size());
            std::copy(out.begin(), out.end(), table[byte].bytes);
        }
        made = true;
    }
    return table;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& text) {
    const Utf8Of* shown = ShownBytes();
    // Each byte's three bytes are copied whole and the end moved by its
    // length: no test or call per byte, so that long texts (the purge's
    // marks) cost little.
    std::string out(text.size() * 3, '\0');
    char* end = out.data();
    for (char ch : text) {
        const Utf8Of& utf8 = shown[static_cast<unsigned char>(ch)];
        std::memcpy(end, utf8.bytes, 3);
        end += utf8.length;
    }
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

void Write(const std::string& text) { Emit(Cp437ToUtf8(text)); }

void WriteGlyphs(const std::string& text) {
    const Utf8Of* shown = ShownBytes();
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ActsOnConsole(byte)) AppendUtf8(out, Cp437Character(byte));
        else out.append(shown[byte].bytes, shown[byte].length);
    }
    Emit(out);
}

void WriteLine(const std::string& text) { Emit(Cp437ToUtf8(text) + "\n"); }

void WriteLineWithName(const std::string& before, const std::string& name, const std::string& after) {
    Write(before);
    WriteGlyphs(name);
    WriteLine(after);
}

void GotoScreen(int column, int row) {
    if (escapes) Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void WriteAt(int column, int row, uint8_t attribute, const std::string& text) {
    GotoScreen(column, row);
    SetColor(attribute);
    Write(text);
}

void ClearWindow() {
    if (!escapes) return;
    std::string bytes;
    for (int row = windowTop; row <= windowBottom; ++row)
        bytes += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
    Emit(bytes + "\x1b[" + std::to_string(windowTop) + ";1H");
}

void BeginBatch() { ++batchDepth; }

void EndBatch() {
    if (batchDepth > 0 && --batchDepth == 0) FlushBatch();
}

void ClearToEndOfLine() {
    if (escapes) Emit("\x1b[K");
}

// The bell is no escape sequence: a terminal rings it with NO_COLOR too.
void Beep() {
    if (outputToTerminal) Emit("\a");
}

void Tone(int /*frequency*/, int milliseconds) {
    Beep();
    Delay(milliseconds);
}

bool KeyWaiting() {
    if (!keyQueue.empty()) return true;
    int key = NextInputKey(0);
    if (key < 0) return false;
    keyQueue.push_back(key);
    return true;
}

int ReadKey() {
    if (!keyQueue.empty()) {
        int key = keyQueue.front();
        keyQueue.pop_front();
        return key;
    }
    // The screen is whole before the program waits on the sysop.
    FlushBatch();
    int key = NextInputKey(-1);
    if (key >= 0) return key;
    if (endOfInputHandler) endOfInputHandler();
    return 0;
}

bool PushKey(int key) {
    if (keyQueue.size() >= kKeyQueueSize) return false;
    keyQueue.push_back(key);
    return true;
}

void DiscardWaitingKeys() {
    while (KeyWaiting()) ReadKey();
}

void Delay(int milliseconds) { platform::SleepMilliseconds(milliseconds); }

void SetEndOfInputHandler(void (*handler)()) { endOfInputHandler = handler; }

void Shutdown() {
    batchDepth = 0;
    FlushBatch();
    if (escapes) Emit(kScreenReset);
    platform::SetOutputReset("");
    platform::RestoreInputMode();
}

}  // namespace console
