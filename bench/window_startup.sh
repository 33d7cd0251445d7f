#!/usr/bin/env bash
# Start-up figures of the desktop window under a private Xvfb: the time from starting the
# process to the page's first answered API call, and the resident memory (VmRSS) of the
# window process and of all its processes (web page and network helpers included).
# Usage: bench/window_startup.sh [path-to-quillet] [runs]   (defaults: build/quillet, 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quillet="$(realpath "${1:-$here/../build/quillet}")"
runs="${2:-5}"
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> >(cat > "$work/display")
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/xdg/data" "$work/xdg/cache" "$work/xdg/runtime"
chmod 700 "$work/xdg/runtime"

descendants() {  # the process and everything it started
  local pid=$1
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do descendants "$child"; done
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

printf "%-5s %-22s %-18s %-20s %s\n" run "first answer (ms)" "window RSS (MiB)" "all processes (MiB)" processes
for run in $(seq "$runs"); do
  data="$work/data-$run"
  mkdir -p "$data"
  APPDATA="$data" "$quillet" call update_settings '{"selftest_release": false}' >/dev/null
  start_ms=$(date +%s%3N)
  DISPLAY="$display" WAYLAND_DISPLAY= GDK_BACKEND=x11 APPDATA="$data" XDG_CONFIG_HOME="$data/config" \
    XDG_DATA_HOME="$work/xdg/data" XDG_CACHE_HOME="$work/xdg/cache" XDG_RUNTIME_DIR="$work/xdg/runtime" \
    NO_AT_BRIDGE=1 QUILLET_CONSOLE=1 QUILLET_PAGE='/index.html?selftest=1' \
    "$quillet" >/dev/null 2>"$data/stderr" &
  pid=$!
  for _ in $(seq 1200); do grep -q 'quillet-selftest ' "$data/stderr" && break; sleep 0.05; done
  first_ms=$(grep -o '"first_answer_at":[0-9]*' "$data/stderr" | head -n1 | cut -d: -f2)
  sleep 1  # let the page settle before sampling memory
  window_kib=$(rss_kib "$pid")
  all_kib=0
  count=0
  for p in $(descendants "$pid"); do
    all_kib=$((all_kib + $(rss_kib "$p")))
    count=$((count + 1))
  done
  APPDATA="$data" "$quillet" call update_settings '{"selftest_release": true}' >/dev/null
  wait "$pid"
  printf "%-5s %-22s %-18s %-20s %s\n" "$run" "$((first_ms - start_ms))" \
    "$(awk -v k="$window_kib" 'BEGIN {printf "%.1f", k / 1024}')" \
    "$(awk -v k="$all_kib" 'BEGIN {printf "%.1f", k / 1024}')" "$count"
done
