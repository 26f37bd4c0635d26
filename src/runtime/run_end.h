// The end of a run that went its whole way.
#pragma once

// Closing lines, the pause of /P, an empty line in the activity log, exit 0.
[[noreturn]] void ExitRun();
