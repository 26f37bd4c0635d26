#!/usr/bin/env bash
# Builds ZEMOT and runs it, as a node would right after a call, on the sample
# board in examples/board (copied to a scratch directory first).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target zemot
board=$(mktemp -d /tmp/zemot-sample-XXXXXX)
cp -r examples/board/. "$board/"
echo "Sample board in $board"
(
  cd "$board/work"
  env -i PATH="$PATH" TERM="${TERM:-dumb}" ZEMOT_DRIVE_C="$board" RA='C:\RA' TASK=1 \
      ZEMOT_HOME="$board/zemot" "$OLDPWD/build/zemot" "$@" || exit $?
)
echo
echo "---- $board/zemot/ZEMOT.LOG ----"
cat "$board/zemot/ZEMOT.LOG" 2>/dev/null || echo "(no activity log)"
echo "---- the board's message base, $board/msgbase ----"
ls -l "$board/msgbase"
