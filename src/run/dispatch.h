// Start-up, the choice of mode, and the check shared by the modes.
#pragma once

// The whole run; never returns.
[[noreturn]] void Main(int argc, char** argv);

// Ends the run through ExitRun when USERFILE is not configured.
void CheckUserFilePath();
