// The activity log: one dated entry per logged step, and the console's marks.
#pragma once

#include <string>

#include "platform/host_process.h"

enum LogMode { kLogEntry = 1, kLogEmptyLine = 2 };

// Mode 1 appends an entry with the text; mode 2 one empty line. Nothing with
// /L. A failing log ends the run as an unhandled file failure. Every byte
// below 32 of the text is written as a blank, so that a caller's name in an
// entry can neither end it nor forge the next one.
void LogActivity(const std::string& text, LogMode mode = kLogEntry);
// Closes the activity log at the end of a run; a failure ends the run as an
// unhandled file failure.
void CloseActivityLog();

// The path of the activity log: ZMTLOGFILE, else ProgramDir + "ZEMOT.LOG".
std::string ActivityLogPath();

// mm/dd/yy
std::string ShortDate(const platform::LocalTime& when);
// "January 27 1996"
std::string LongDate(const platform::LocalTime& when);
// "09:38 am"; 12 to 23 are pm, hours above 12 lose 12.
std::string TimeOfDay(const platform::LocalTime& when);

// An error line in light red, the colour back to cyan, and the log entry.
void ShowErrorAndLog(const std::string& shown, const std::string& logged);
// The line after a failure that names no cause: the cause and the host path,
// in yellow, on the console only.
void ShowCause(const std::string& cause);

// Console marks: "■" (0xFE) a step, then two blanks.
inline const std::string kStepMark = "\xFE  ";
