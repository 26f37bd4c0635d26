#!/bin/bash
# The operations that name a path (open, stat, directory reads, renames,
# removals, ...) of one normal run that posts a notice and updates the screen
# files, counted with strace on local disk; each is a round trip to the server
# on a network file system. Run by hand:
#
#   bench/path-operations.sh [build directory, default build]
#
# The build needs the benchmarks (-DZEMOT_BENCH=ON) for the board tool. For a
# Hudson and a JAM board it prints the count of each system call, the total,
# the paths named most often, and the time of the same run without strace.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
ZEMOT=$BUILD/zemot
TOOL=$BUILD/bench_multi_host_board
[ -x "$TOOL" ] || { echo "build with -DZEMOT_BENCH=ON first: $TOOL is missing" >&2; exit 2; }
WORK=$(mktemp -d /tmp/zemot-paths-XXXXXX)
[ -n "${PATHS_KEEP:-}" ] || trap 'rm -rf "$WORK"' EXIT

# Every system call that names a path, and the directory reads.
CALLS='%file,getdents64'

one_run() {  # board, log: the run of node 1 with a new caller
    (cd "$1/work" && env -i PATH=/usr/bin:/bin ZEMOT_DRIVE_C="$1" RA='C:\RA' ZEMOT_HOME="$1/zemot" TASK=1 \
        ${2:+strace -f -qq -e trace=$CALLS -o "$2"} "$ZEMOT" >"$1/out" 2>&1)
    grep -q "Message #" "$1/out" || { echo "the run posted no notice:" >&2; cat "$1/out" >&2; exit 1; }
}

for kind in H J; do
    board=$WORK/$kind
    "$TOOL" layout "$board" $kind 3 8
    "$TOOL" round "$board" 1 8
    # The drop files and the log exist once a run has been: node 2 first,
    # then node 1 is traced.
    (cd "$board/work" && env -i PATH=/usr/bin:/bin ZEMOT_DRIVE_C="$board" RA='C:\RA' ZEMOT_HOME="$board/zemot" TASK=2 \
        "$ZEMOT" >/dev/null 2>&1)
    one_run "$board" "$WORK/$kind.trace"
    echo "== $( [ $kind = H ] && echo Hudson || echo JAM ): one normal run with a notice and the screens"
    # The run's own calls: from its execve on, without the execve itself and
    # without those on a descriptor (fstat is newfstatat of "" here).
    sed -n '/execve(/,$p' "$WORK/$kind.trace" | grep -v -e 'execve(' -e 'AT_EMPTY_PATH' >"$WORK/$kind.calls"
    sed -E 's/^[0-9]+ +//; s/\(.*//' "$WORK/$kind.calls" | sort | uniq -c | sort -rn | sed 's/^/   /'
    echo "   total: $(wc -l <"$WORK/$kind.calls") operations that name a path" \
         "($(sed -n '/execve(/,$p' "$WORK/$kind.trace" | grep -c AT_EMPTY_PATH) more stats of open descriptors)"
    echo "   named most often:"
    grep -oE '"[^"]+"' "$WORK/$kind.calls" | sort | uniq -c | sort -rn | head -12 | sed "s|$board|C:|g; s/^/   /"
    # The time of the same run untraced, the median of 9 (new callers each).
    times=()
    for round in 2 3; do
        "$TOOL" round "$board" $round 8
        for task in 1 2 3 4 5; do
            [ $round = 3 ] && [ $task = 5 ] && break
            start=$(date +%s%N)
            (cd "$board/work" && env -i PATH=/usr/bin:/bin ZEMOT_DRIVE_C="$board" RA='C:\RA' ZEMOT_HOME="$board/zemot" \
                TASK=$task "$ZEMOT" >/dev/null 2>&1)
            times+=($(( ($(date +%s%N) - start) / 1000 )))
        done
    done
    echo "   a run alone, untraced: median $(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p) us of ${#times[@]} runs"
done
