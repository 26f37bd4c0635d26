// The ANSI and ASCII screen files that list the callers who dropped carrier.
// The board shows them to its callers; several nodes append to them at once.
#pragma once

#include <string>

enum ScreenMode {
    kScreensAppendOne = 1,  // append the caller to screen #1
    kScreensAppendTwo = 2,  // append the caller to screens #1 and #2
    kScreensNew = 3,        // write the screens anew and end the run
};

enum class ScreenForm { Ansi, Plain };

// The five header lines, each ended by CR LF: the full header of a file made
// by /N carries "Created: " and today's date (mm/dd/yy) in its second line,
// the short header of a file made by the first entry does not.
std::string ScreenHeader(ScreenForm form, bool full, const std::string& today);
// One entry line for the caller of CallRecord on this node, CR LF included.
std::string ScreenEntry(ScreenForm form);

// Modes 1 and 2 append the caller (nothing with /S); mode 3 writes the
// screens anew and ends the run.
void RefreshScreenFiles(ScreenMode mode);
