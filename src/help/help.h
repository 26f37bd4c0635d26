// The interactive help menu and the help file ZEMOT.HLP: one table of pages
// serves both.
#pragma once

#include <string>

// The menu until "Q" (then ExitRun); "W" writes the help file.
[[noreturn]] void ShowHelpMenu();
// ZEMOT.HLP in the current directory, then ExitRun.
[[noreturn]] void WriteHelpFile();

// The page pause: kind 1 "[-More-]", kind 2 the any-key prompt.
void WaitForKey(int kind);

// The text of ZEMOT.HLP, lines ended by CR LF.
std::string HelpFileText();
