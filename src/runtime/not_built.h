// Modes that a later build brings: one line, then the normal end of the run.
#pragma once

#include <string>

[[noreturn]] void ReportModeNotBuilt(const std::string& mode);
