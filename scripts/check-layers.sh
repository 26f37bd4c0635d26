#!/usr/bin/env bash
# Checks what the build's include directories cannot: every folder of src/ is
# a layer of the build, no include climbs out of its folder by a relative
# path, and only the platform folder includes the system's own headers.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

for dir in src/*/; do
  name=$(basename "$dir")
  if ! grep -q -E "^zemot_layer\\(${name}( |\\))" CMakeLists.txt; then
    echo "check-layers: src/${name} is not a layer of the build (zemot_layer in CMakeLists.txt)"
    status=1
  fi
done

if hits=$(grep -rn -E '#include *"\.\.?/' src tests bench); then
  echo "check-layers: includes by a relative path:"
  echo "$hits"
  status=1
fi

system_headers='#include *<(unistd|fcntl|termios|signal|dirent|poll|errno|pwd|windows|io)\.h>|#include *<sys/|#include *<csignal>|#include *<cerrno>'
if hits=$(grep -rn -E "$system_headers" src --include='*.cpp' --include='*.h' | grep -v '^src/platform/'); then
  echo "check-layers: system headers outside src/platform:"
  echo "$hits"
  status=1
fi

[ "$status" -eq 0 ] && echo "check-layers: the layers run one way"
exit "$status"
