// The raw terminal beneath the text console: output bytes, raw keyboard input.
#pragma once

#include <string>

namespace platform {

bool OutputIsTerminal();
bool InputIsTerminal();

// Writes the bytes to standard output as they stand.
void WriteOutput(const std::string& bytes);
// The same to standard error.
void WriteErrorOutput(const std::string& bytes);

// Puts a terminal input into raw mode without echo (no-op otherwise); the
// previous mode comes back with RestoreInputMode, also at every process end.
void EnterRawInputMode();
void RestoreInputMode();

// Makes every end of the process put the terminal back: a closed console
// loses its text instead of ending the run (no SIGPIPE), and an interrupt,
// hangup, quit or terminate signal writes `SetOutputReset`'s bytes and
// restores the input mode before the process ends by that signal. Signals
// that the process was started with ignored stay ignored.
void GuardTerminalAtEveryEnd();
// The bytes that put the screen back (empty: none); written at a signal end.
void SetOutputReset(const std::string& bytes);

enum class InputResult { Byte, Timeout, EndOfInput };
// Waits up to `timeoutMs` (negative: forever) for one byte of standard input.
InputResult ReadInputByte(int timeoutMs, unsigned char& byte);

}  // namespace platform
