// The two ends of a run.
#pragma once

// Closing lines, the pause of /P, an empty line in the activity log, exit 0.
[[noreturn]] void ExitRun();
// The normal colour back, exit 0 at once.
[[noreturn]] void HaltRun();
