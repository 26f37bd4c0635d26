// ZEMOT.DAT: the callers who dropped carrier since the last zap.
#pragma once

#include <string>

// True when a report file was written.
bool WriteZapReport();
void DeleteZapReport();
// Erases ZEMOT.DAT and ends the run through HaltRun.
[[noreturn]] void ZapDropData();
