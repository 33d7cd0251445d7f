#!/usr/bin/env bash
# The desktop window's start to the app's ready state on a year of data, against its floor,
# under a private Xvfb, in pairs (A B A B ...) timed by bench/window_ready.cpp (fork, exec, read
# the child's output; no shell or clock process inside the interval).
#
# The study: bench/study_gen.cpp's year of data (bench/year_study.h) with TOPICS topics, its plan
# made and its daily backup taken, as the program leaves the file after the day's first start.
#
# A: quillet opening its window on bench.html: the program's own pages with the probe
#    bench/pages/window_probe.mjs added, which prints "quillet-ready" once the shell marks itself
#    ready (body data-state "ready", after the missed-session check, Today drawn and the
#    settings read). The program does all it does at a start: opens and checks the file, starts
#    the daily backup's thread, its page server and window module, and answers every call.
# B: bench/window_floor.cpp, one GTK window with one web view on the same bench.html from a
#    copy of the same pages (file:), with the bridge's channel and script, answering each call
#    on its main thread with the very text the program answered for it on this file (recorded
#    once before the runs with `quillet call`), so the page parses the same answers and draws
#    the same Today. No database, planner, page server or window module.
# Each side's memory: RSS and PSS summed over the process and all it started (web page and
# network processes), one second after ready.
#
# Two rows: the plan current (a later start of the day), and the plan not current (the plan
# marker deleted before each run, as at the first start of a day: the missed-session check
# rebuilds the plan).
#
# Usage: bench/window_ready.sh [build-dir] [pairs] [topics]   (defaults: build, 7, 4000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
pairs="${2:-7}"
topics="${3:-4000}"
quillet="${QUILLET:-$build/quillet}"
for tool in "$build/bench/window_floor" "$build/bench/window_ready" "$build/bench/study_gen"; do
  [ -x "$tool" ] || { echo "$tool is missing (a build with the window builds it)" >&2; exit 1; }
done
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
source "$here/window_common.sh"
pages="$work/pages"
bench_pages "$here/../ui" "$pages"

data="$work/data"
mkdir -p "$data"
export "${desktop_env[@]}" APPDATA="$data" XDG_CONFIG_HOME="$data/config" QUILLET_CONSOLE=1 QUILLET_UI="$pages" \
  QUILLET_PAGE=/bench.html
"$quillet" call get_settings >/dev/null
"$build/bench/study_gen" "$data/Quillet/quillet.db" "$topics"
"$quillet" call check_missed_sessions >/dev/null
"$quillet" call auto_backup >/dev/null
db="$data/Quillet/quillet.db"
echo "study: $topics topics, $(sqlite3 "$db" 'SELECT count(*) FROM sessions') sessions, $(du -k "$db" | cut -f1) kB"

# The floor's answers: the page's calls up to ready, answered once by `quillet call`.
answers="$work/answers"
"$build/bench/window_floor" --console --page bench.html --answers "$answers" --record "$quillet" "$pages" \
  > "$work/record.out" 2>&1 &
recorder=$!
for _ in $(seq 1200); do grep -q quillet-ready "$work/record.out" && break; sleep 0.1; done
kill "$recorder"
wait "$recorder" 2>/dev/null || true
grep -q quillet-ready "$work/record.out" || { cat "$work/record.out" >&2; exit 1; }
if grep -q '^!' "$answers"; then echo "a recorded call failed:" >&2; grep -B1 '^!' "$answers" >&2; exit 1; fi
echo "floor answers: $(($(wc -l < "$answers") / 2)) calls, $(($(wc -c < "$answers") / 1024)) kB:" \
  "$(awk 'NR % 2 == 1' "$answers" | cut -c1-40 | tr '\n' ' ')"

timed() { "$build/bench/window_ready" -n "$pairs" --settle 1000 --show quillet-ready "$@" quillet-ready "$quillet" -- \
  "$build/bench/window_floor" --console --page bench.html --answers "$answers" "$pages"; }
echo "== window to ready, plan current (A quillet, B floor)"
timed
echo "== window to ready, plan not current (the first start of a day)"
timed --prep "sqlite3 '$db' 'DELETE FROM plan_marker'"
