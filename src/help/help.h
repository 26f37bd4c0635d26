// The interactive help menu and the help file ZEMOT.HLP.
#pragma once

[[noreturn]] void ShowHelpMenu();
[[noreturn]] void WriteHelpFile();
