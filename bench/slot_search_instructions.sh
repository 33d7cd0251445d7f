#!/usr/bin/env bash
# Instructions spent in the slot search during one full rebuild, counted by callgrind (the same
# count on every run), on the year-of-data study at two sizes; prints both and their ratio.
# A search that costs the same whatever the size gives a ratio near the ratio of the sizes.
# Usage: bench/slot_search_instructions.sh [build-dir] [small] [large]   (build, 3200, 12800)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
small="${2:-3200}"
large="${3:-12800}"
quillet="${QUILLET:-$build/quillet}"
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
count() {
  local d="$work/$1"
  mkdir -p "$d"
  APPDATA="$d" "$quillet" call get_settings >/dev/null
  "$build/bench/study_gen" "$d/Quillet/quillet.db" "$1"
  APPDATA="$d" "$quillet" call recalculate_schedule >/dev/null
  APPDATA="$d" valgrind --tool=callgrind --callgrind-out-file="$d/out" \
    --toggle-collect='quillet::scheduler::_find_slot*' "$quillet" call recalculate_schedule >/dev/null 2>"$d/log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$d/log"
}
a=$(count "$small")
b=$(count "$large")
echo "slot search: $small topics $a instructions, $large topics $b instructions, ratio $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", b / a}')"
