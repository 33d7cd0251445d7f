#!/usr/bin/env bash
# clang-tidy over src/ with the checks of .clang-tidy, from a build's compile_commands.json
# (default: build/). Any finding fails.
# Usage: scripts/tidy.sh [build-dir] [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
jobs="${2:-2}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json; configure the build first" >&2
  exit 1
fi
# run-clang-tidy exits non-zero when any file has a finding (every warning is an error here).
status=0
run-clang-tidy -quiet -p "$build" -j "$jobs" "^$PWD/src/" > "$build/tidy.raw" 2>&1 || status=$?
sed 's/\x1b\[[0-9;]*m//g' "$build/tidy.raw" > "$build/tidy.log"
rm -f "$build/tidy.raw"
if [ "$status" -ne 0 ]; then
  grep -E '(warning|error):' "$build/tidy.log" | sort -u >&2 || cat "$build/tidy.log" >&2
  echo "tidy: findings above (full output in $build/tidy.log)" >&2
  exit 1
fi
echo "tidy: no findings in src/"
