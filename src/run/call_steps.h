// Counting a dropped call, step by step, each step noted in ZMTCALL.DAT as it
// is done, and the ends of the normal run, which finish what earlier runs on
// any node left undone.
#pragma once

// Counts the call of CallRecord (a dropped call of a caller who logged on)
// in ZEMOT.DAT and ZEMOT.USR, posts the notice and appends the screen
// entries, as far as each is due; a call met before is not counted again.
[[noreturn]] void CountDroppedCall();

// The end of every normal run: the calls that runs on any node left
// unfinished are finished, then ExitRun.
[[noreturn]] void FinishNormalRun();
