#!/usr/bin/env bash
# Builds ZEMOT and runs every test: once as built, once under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
jobs=$(nproc)
scripts/check-layers.sh
cmake -S . -B build -DZEMOT_TESTS=ON -DZEMOT_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
scripts/check-man.sh
scripts/check-package.sh build
# A short run of every fuzz target, where Clang brings libFuzzer.
if command -v clang++ >/dev/null 2>&1 && ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  scripts/fuzz.sh 5
fi
cmake -S . -B build-sanitize -DZEMOT_TESTS=ON -DZEMOT_SANITIZE=ON -DZEMOT_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")
