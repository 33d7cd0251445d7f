#!/usr/bin/env bash
# Whole-process start of the command line against the sqlite3 shell reading the same file:
# `quillet call get_version` and `sqlite3 FILE "SELECT value FROM settings ..."`, run in turn
# (A B A B ...) so that both see the same load; prints the median of each and of the ratio
# pair by pair. Usage: bench/command_start.sh [path-to-quillet] [pairs]  (build/quillet, 41)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quillet="$(realpath "${1:-$here/../build/quillet}")"
pairs="${2:-41}"
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export APPDATA="$work" XDG_CONFIG_HOME="$work/config"
"$quillet" call get_settings >/dev/null  # creates and migrates the file once
db="$work/Quillet/quillet.db"

now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }
a_times=() b_times=() ratios=()
for i in $(seq 0 "$pairs"); do
  t0=$(now_us); "$quillet" call get_version >/dev/null; t1=$(now_us)
  sqlite3 "$db" "SELECT value FROM settings WHERE key = 'user_name'" >/dev/null; t2=$(now_us)
  [ "$i" -eq 0 ] && continue  # warm-up pair
  a_times+=($((t1 - t0))) b_times+=($((t2 - t1)))
  ratios+=("$(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN {printf "%.3f", a / b}')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf "quillet call get_version   median %6.2f ms\n" "$(awk -v u="$(median "${a_times[@]}")" 'BEGIN {print u / 1000}')"
printf "sqlite3 shell, same file   median %6.2f ms\n" "$(awk -v u="$(median "${b_times[@]}")" 'BEGIN {print u / 1000}')"
printf "ratio pair by pair         median %6.2f  (min %s, max %s)\n" "$(median "${ratios[@]}")" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n1)"
