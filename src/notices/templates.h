// Message templates: finding the one for a user's language, and the "@"
// macros that fill a template line with values of the run.
#pragma once

#include <string>

#include "platform/dos_files.h"

// The path of ProgramDir + stem + "." + language number, or of the ".0"
// template when that is missing. A language number of "-1" or a missing ".0"
// template is reported (the language error's log entry ends in
// `languageErrorSuffix`) and the run ends through ExitRun. With `opened`,
// each template is looked for by its open: the one found is left open in it
// to be read, or closed when it is there but cannot be opened now (posting
// it by name then tells why).
std::string LocateTemplate(const std::string& stem, const std::string& languageNumber,
                           const std::string& languageErrorSuffix, platform::File* opened = nullptr);

// One line with every "@" and letter replaced; `recipientName` is the To name
// of the message as it stands when the line is written. At most 255
// characters come out. A line that a name (@F, @L, @N, @U) would make a
// control line or a directive gets a blank in front.
std::string ExpandMacros(const std::string& line, const std::string& recipientName);
