// The end of a run that went its whole way.
#pragma once

// The kept record files closed (a failure ends the run as an unhandled file
// failure), closing lines, the pause of /P, an empty line in the activity
// log, exit 0.
[[noreturn]] void ExitRun();
