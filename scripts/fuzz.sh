#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one, at most 4 at once.
#   scripts/fuzz.sh [seconds per target, default 60] [inputs per target]
# With a number of inputs, a target stops at that many runs (the seconds
# still bound it). The seed corpus of fuzz/corpus/<target>/ is read, never
# written: new inputs go to a scratch corpus, findings to build-fuzz/findings.
# Prints the inputs each target ran and whether it found anything.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
runs=${2:--1}
parallel=${FUZZ_PARALLEL:-4}
build=${FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DZEMOT_FUZZ=ON -DZEMOT_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null
mkdir -p "$build/findings" "$build/scratch"
run_one() {
  local target=$1
  local scratch="$build/scratch/$target"
  mkdir -p "$scratch"
  local out="$build/findings/$target.log"
  if "$build/fuzz/$target" -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048 \
       -artifact_prefix="$build/findings/$target-" "$scratch" "fuzz/corpus/$target" >"$out" 2>&1; then
    echo "$target: $(grep -Eo 'Done [0-9]+ runs' "$out" | tail -1 | grep -Eo '[0-9]+') inputs, no finding"
  else
    echo "$target: FINDING, see $out"
    return 1
  fi
}
export -f run_one
export build seconds runs
ls "$build"/fuzz/ | grep '_fuzz$' | xargs -P "$parallel" -I{} bash -c 'run_one {}'
