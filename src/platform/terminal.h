// The raw terminal beneath the text console: output bytes, raw keyboard input.
#pragma once

#include <string>

namespace platform {

bool OutputIsTerminal();
bool InputIsTerminal();

// Writes the bytes to standard output as they stand.
void WriteOutput(const std::string& bytes);

// Puts a terminal input into raw mode without echo (no-op otherwise); the
// previous mode comes back with RestoreInputMode, also at every process end.
void EnterRawInputMode();
void RestoreInputMode();

enum class InputResult { Byte, Timeout, EndOfInput };
// Waits up to `timeoutMs` (negative: forever) for one byte of standard input.
InputResult ReadInputByte(int timeoutMs, unsigned char& byte);

}  // namespace platform
