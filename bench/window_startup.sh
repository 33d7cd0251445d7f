#!/usr/bin/env bash
# The desktop window's start against its floor, under a private Xvfb, in pairs (A B A B ...):
# quillet opening its window on index.html?selftest=1, and bench/window_floor.cpp (one GTK window,
# one web view on the same page from the ui folder, the bridge's channel left unanswered).
# For each: the time from starting the process to the page's first answered bridge call (the
# floor: to the page's first script message), and the memory of the process and all it
# started (web page and network processes), summed as resident (RSS) and proportional (PSS)
# sizes one second after that first call. Prints the medians and the pair-by-pair ratios.
# Usage: bench/window_startup.sh [build-dir] [pairs]   (defaults: build, 7)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
pairs="${2:-7}"
# The tests' pages (the program's with the self-test added), assembled by the build.
ui="$build/test-pages"
[ -f "$ui/js/selftest.js" ] || { echo "$ui is missing (a build with the tests assembles it)" >&2; exit 1; }
floor="$build/bench/window_floor"
[ -x "$floor" ] || { echo "$floor is missing (a build with the window builds it)" >&2; exit 1; }
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
source "$here/window_common.sh"

descendants() {  # the process and everything it started
  local pid=$1
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do descendants "$child"; done
}
# Summed kB of one field (Rss or Pss) of smaps_rollup over the process and its descendants.
memory_kib() {
  local total=0 v
  for p in $(descendants "$1"); do
    v=$(awk -v f="$2:" '$1 == f {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}
wait_for() {  # file pattern: up to 60 s
  for _ in $(seq 1200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

run_ours() {  # prints: ms rss_kib pss_kib
  local data="$work/data-$1"
  mkdir -p "$data"
  APPDATA="$data" "$build/quillet" call update_settings '{"selftest_release": false}' >/dev/null
  local start_ms pid first_ms
  start_ms=$((${EPOCHREALTIME/./} / 1000))  # a builtin: no clock process inside the interval
  env "${desktop_env[@]}" APPDATA="$data" XDG_CONFIG_HOME="$data/config" QUILLET_CONSOLE=1 \
    QUILLET_UI="$ui" QUILLET_PAGE='/index.html?selftest=1' "$build/quillet" >/dev/null 2>"$data/stderr" &
  pid=$!
  wait_for "$data/stderr" 'quillet-selftest ' || { cat "$data/stderr" >&2; exit 1; }
  first_ms=$(grep -o '"first_answer_at":[0-9]*' "$data/stderr" | head -n1 | cut -d: -f2)
  sleep 1
  echo "$((first_ms - start_ms)) $(memory_kib "$pid" Rss) $(memory_kib "$pid" Pss)"
  APPDATA="$data" "$build/quillet" call update_settings '{"selftest_release": true}' >/dev/null
  wait "$pid" || true
}

run_floor() {
  local out="$work/floor-$1"
  local start_ms pid first_ms
  start_ms=$((${EPOCHREALTIME/./} / 1000))  # a builtin: no clock process inside the interval
  env "${desktop_env[@]}" "$floor" "$ui" '?selftest=1' >"$out" 2>/dev/null &
  pid=$!
  wait_for "$out" 'first-message-at ' || { echo "the floor heard nothing from the page" >&2; exit 1; }
  first_ms=$(awk '/^first-message-at / {print $2; exit}' "$out")
  sleep 1
  echo "$((first_ms - start_ms)) $(memory_kib "$pid" Rss) $(memory_kib "$pid" Pss)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.3f", x / y}'; }
ot=() orss=() opss=() ft=() frss=() fpss=() rt=() rrss=() rpss=()
printf "%-5s %-28s %-28s\n" pair "quillet ms / RSS / PSS MiB" "floor ms / RSS / PSS MiB"
for i in $(seq 0 "$pairs"); do
  read -r a_t a_rss a_pss < <(run_ours "$i")
  read -r b_t b_rss b_pss < <(run_floor "$i")
  [ "$i" -eq 0 ] && continue  # the first pair warms the file cache
  printf "%-5s %-28s %-28s\n" "$i" "$a_t / $((a_rss / 1024)) / $((a_pss / 1024))" "$b_t / $((b_rss / 1024)) / $((b_pss / 1024))"
  ot+=("$a_t") orss+=("$a_rss") opss+=("$a_pss") ft+=("$b_t") frss+=("$b_rss") fpss+=("$b_pss")
  rt+=("$(ratio "$a_t" "$b_t")") rrss+=("$(ratio "$a_rss" "$b_rss")") rpss+=("$(ratio "$a_pss" "$b_pss")")
done
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
echo "first answer   quillet $(median "${ot[@]}") ms, floor $(median "${ft[@]}") ms, ratio $(median "${rt[@]}")"
echo "memory (RSS)   quillet $(mib "$(median "${orss[@]}")") MiB, floor $(mib "$(median "${frss[@]}")") MiB, ratio $(median "${rrss[@]}")"
echo "memory (PSS)   quillet $(mib "$(median "${opss[@]}")") MiB, floor $(mib "$(median "${fpss[@]}")") MiB, ratio $(median "${rpss[@]}")"
