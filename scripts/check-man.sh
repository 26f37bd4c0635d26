#!/usr/bin/env bash
# The man page renders without a warning from groff or mandoc (each check
# runs when its tool is installed).
set -euo pipefail
cd "$(dirname "$0")/.."
page=zemot.1
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "check-man: groff: $warnings"; exit 1; }
fi
if command -v mandoc >/dev/null 2>&1; then
  warnings=$(mandoc -T lint "$page" 2>&1) || true
  [ -z "$warnings" ] || { echo "check-man: mandoc: $warnings"; exit 1; }
fi
echo "check-man: $page renders cleanly"
