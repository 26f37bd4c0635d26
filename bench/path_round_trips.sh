#!/usr/bin/env bash
# Counts the host operations that resolve a name in one normal run on node 1
# of the sample board (examples/board): the caller dropped carrier, a notice
# is posted into the Hudson base and the screen files are made. On a network
# file system each such operation is a round trip to the server.
#
# Counted: every system call that names a path and resolves it (open, openat,
# stat, newfstatat, statx, lstat, access, readlink, rename, unlink, mkdir,
# link, ...), and every getdents64 (a read of a directory's entries). Not
# counted: the calls that name no path but act on a descriptor (newfstatat or
# statx of "" with AT_EMPTY_PATH, readlinkat of ""), and the execve that
# starts the program.
#
# Two runs are measured, each on a fresh copy of the board:
#   first   the first run on a new board: it makes ZEMOT.LOG, ZEMOT.DAT and
#           ZEMOT.USR;
#   normal  a run after an earlier one and a /Z, so that the caller's drop is
#           posted again: every file of the program is there already.
#
# Usage: bench/path_round_trips.sh [path/to/zemot]   (default build/zemot)
# Set ZEMOT_KEEP_TRACE=dir to keep the traces there.
set -euo pipefail
cd "$(dirname "$0")/.."
zemot=$(realpath "${1:-build/zemot}")
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemot-trips-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fresh_board() {
  rm -rf "$scratch/board"
  mkdir -p "$scratch/board"
  cp -rL examples/board/. "$scratch/board/"
}

run_node() {
  (cd "$scratch/board/work" &&
   env -i PATH="$PATH" ZEMOT_DRIVE_C="$scratch/board" RA='C:\RA' TASK=1 \
       ZEMOT_HOME="$scratch/board/zemot" "$@" </dev/null >/dev/null)
}

# One traced run; prints the counts by kind and the total.
measure() {
  local label=$1 trace="$scratch/$1.trace"
  run_node strace -f -qq -o "$trace" -e trace=%file,getdents64 "$zemot"
  [ -n "${ZEMOT_KEEP_TRACE:-}" ] && mkdir -p "$ZEMOT_KEEP_TRACE" && cp "$trace" "$ZEMOT_KEEP_TRACE/"
  awk -v label="$label" '
    { sub(/^[0-9]+ +/, "") }
    /^execve\(/ { next }
    /AT_EMPTY_PATH/ { next }
    /^readlinkat\([0-9]+, ""/ { next }
    /^[a-z0-9_]+\(/ {
      kind = $0; sub(/\(.*/, "", kind); count[kind]++; total++
    }
    END {
      printf "%-8s %4d operations that name a path:", label, total
      n = 0; for (k in count) kinds[++n] = k
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (count[kinds[j]] > count[kinds[i]]) { t = kinds[i]; kinds[i] = kinds[j]; kinds[j] = t }
      for (i = 1; i <= n; i++) printf " %s %d", kinds[i], count[kinds[i]]
      printf "\n"
    }' "$trace"
}

fresh_board
measure first

fresh_board
run_node "$zemot"
run_node "$zemot" /Z
measure normal
