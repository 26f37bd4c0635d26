// The node's environment: RA, TASK and NODE.
#pragma once

#include <string>

// Sets SystemDir (RA with a closing backslash) and
// NodeNumber (TASK, else NODE). Returns false when RA is empty or not set.
bool ReadEnvironment();

// The text with its first "*N" (either case) replaced by NodeNumber.
std::string ExpandNodeMacro(const std::string& text);

// True when ProgramDir is the program file's own directory (ZEMOT_HOME is
// not set) and that directory holds no ZEMOT.CFG: the program was run
// without its home, as from cron with no ZEMOT_HOME, and writes nothing
// there.
bool ProgramDirIsNoHome();

// The cause line of a run without its home: it names ZEMOT_HOME and the
// configuration looked for.
std::string NoHomeCause();
