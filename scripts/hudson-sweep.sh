#!/usr/bin/env bash
# Walks every file system call of a run that posts a notice into a Hudson base
# (a base of 500 messages, and a base the run makes): a kill, a terminate
# signal and each of ENOSPC, EIO and EACCES at each call, through strace's
# inject option. Prints per kind of fault how many points were tried, how many
# left the base inconsistent, reported success wrongly, or made the next save
# fail. Takes some minutes; ZEMOT_SWEEP_VERBOSE=1 shows every point.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DZEMOT_TESTS=ON >/dev/null
cmake --build "$build" -j 4 --target zemot_tests >/dev/null
ZEMOT_HUDSON_SWEEP=full "$build/zemot_tests" --gtest_filter='HudsonSweep.KillsAndFailures*' |
  grep -E 'points|OK|FAILED|Failure' || true
