#!/usr/bin/env bash
# Whole-process rebuild against its floor, on the same generated study file: `quillet call
# recalculate_schedule` and `rebuild_floor_bench floor` (sqlite3 C API: same pragmas, same
# inputs read, the automatic plan deleted, as many session rows inserted with one prepared
# statement, one commit), run in turn (A B A B ...). Prints the medians and the pair-by-pair
# ratio for each topic count.
# Usage: bench/rebuild_floor.sh [build-dir] [pairs] [topic counts...]  (build, 11, 800 3200)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
pairs="${2:-11}"
counts=("${@:3}")
[ ${#counts[@]} -eq 0 ] && counts=(800 3200)
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
tomorrow="$(date -d tomorrow +%F)"
now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for n in "${counts[@]}"; do
  data="$work/$n"
  mkdir -p "$data"
  "$build/bench/rebuild_floor_bench" fill "$data" "$n"
  db="$data/Quillet/quillet.db"
  export APPDATA="$data" XDG_CONFIG_HOME="$data/config"
  "$build/quillet" call recalculate_schedule >/dev/null
  rows=$(sqlite3 "$db" "SELECT count(*) FROM sessions WHERE status = 'scheduled' AND scheduled_date >= '$tomorrow' \
    AND (reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))")
  a=() b=() r=()
  for i in $(seq 0 "$pairs"); do
    t0=$(now_us); "$build/quillet" call recalculate_schedule >/dev/null; t1=$(now_us)
    "$build/bench/rebuild_floor_bench" floor "$db" "$rows" "$tomorrow"; t2=$(now_us)
    [ "$i" -eq 0 ] && continue
    a+=($((t1 - t0))) b+=($((t2 - t1)))
    r+=("$(awk -v x=$((t1 - t0)) -v y=$((t2 - t1)) 'BEGIN {printf "%.3f", x / y}')")
  done
  printf "%5d topics, %5d rows: quillet %7.1f ms, floor %7.1f ms, ratio %.2f (min %s, max %s)\n" "$n" "$rows" \
    "$(awk -v u="$(median "${a[@]}")" 'BEGIN {print u / 1000}')" \
    "$(awk -v u="$(median "${b[@]}")" 'BEGIN {print u / 1000}')" "$(median "${r[@]}")" \
    "$(printf '%s\n' "${r[@]}" | sort -g | head -n1)" "$(printf '%s\n' "${r[@]}" | sort -g | tail -n1)"
done
