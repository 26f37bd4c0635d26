// The ANSI and ASCII screen files that list the callers who dropped carrier.
// The board shows them to its callers; several nodes append to them at once.
#pragma once

#include <cstddef>
#include <functional>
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

// The files of an append, in their order: screen #1's ANSI and plain files,
// then screen #2's.
constexpr size_t kScreenAppendFiles = 4;
// Modes 1 and 2 without regard to /S: appends the caller to each file whose
// number (0 to 3) `due` accepts; `appended` is told each one under the
// file's lock, once the entry is in it.
void AppendScreenEntries(ScreenMode mode, const std::function<bool(size_t)>& due,
                         const std::function<void(size_t)>& appended);
