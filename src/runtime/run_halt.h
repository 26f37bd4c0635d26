// The end of a run at once, with the status of what stopped it.
#pragma once

// A zap whose report to the sysop was not saved: the drops are kept.
constexpr int kExitReportNotSaved = 31;

// The files the run keeps closed, the normal colour back, exit at once: with
// 0, or with the status of a failure that the run has reported.
[[noreturn]] void HaltRun(int exitCode = 0);
