#!/usr/bin/env bash
# Builds ZEMOT and runs it, as node 1 runs it right after a call, on a copy of
# the sample board in examples/board; then shows what it did: the posted
# message, the screen file and the activity log. The copy is removed at the end.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target zemot >/dev/null
board=$(mktemp -d "${TMPDIR:-/tmp}/zemot-sample-XXXXXX")
trap 'rm -rf "$board"' EXIT
cp -rL examples/board/. "$board/"
zemot=$PWD/build/zemot

heading() { printf '\n==== %s ====\n' "$1"; }

heading "The call that just ended on node 1 (the end of C:\\RA\\RA1.LOG)"
awk '/^----------/ { call = "" } { call = call $0 "\n" } END { printf "%s", call }' \
  "$board/ra/RA1.LOG" | tr -d '\r'

heading "ZEMOT runs on node 1"
status=0
run_node() {
  cd "$board/work"
  env -i PATH="$PATH" TERM="${TERM:-dumb}" ZEMOT_DRIVE_C="$board" RA='C:\RA' TASK=1 \
      ZEMOT_HOME="$board/zemot" "$zemot" "$@"
}
# A run on a terminal clears the screen for its window; through a pipe it
# writes its lines plainly, below what this script showed. Switches (such as
# /VIEW) get the terminal.
if [ $# -gt 0 ]; then
  (run_node "$@") || status=$?
else
  (run_node | cat) || status=$?
fi

heading "The notice it posted (the Hudson base C:\\MSGBASE)"
if [ -s "$board/msgbase/MSGHDR.BBS" ]; then
  examples/show-message.py H "$board/msgbase"
else
  echo "(no message was posted)"
fi

heading "The screen file callers see (C:\\TEXT\\DROPS.ASC)"
if [ -f "$board/text/DROPS.ASC" ]; then
  iconv -f CP437 -t UTF-8 "$board/text/DROPS.ASC" | tr -d '\r\f'
else
  echo "(this run made no screen file)"
fi

heading "Its activity log (C:\\ZEMOT\\ZEMOT.LOG)"
iconv -f CP437 -t UTF-8 "$board/zemot/ZEMOT.LOG" 2>/dev/null | tr -d '\r' || echo "(no activity log)"
exit "$status"
