#!/bin/sh
# The full fault sweeps over the message-base saves, run by hand: a notice
# into a JAM base of 500 messages with one ENOSPC, EIO or EACCES at each file
# system call of the whole run, the save killed before each of its writes,
# and the same for a netmail save. Needs strace. Prints the figures.
#   scripts/fault-sweep.sh [build directory]   (default: build)
# ZEMOT_SWEEP_BINARY=/path/to/zemot measures another build of the program.
set -eu
build=${1:-build}
ZEMOT_SWEEP_FULL=1 "$build/zemot_tests" --gtest_filter='JamFaultSweep.*:FtsFaultSweep.*' |
    grep -v '^\[ *\(RUN\|OK\) *\]'
