#!/usr/bin/env bash
# What each kind of command loads: the shared objects initialised (the loader's own count,
# LD_DEBUG=libs) and the whole-process time and peak memory against another build of the
# program, paired by bench/pair_timer.cpp. The calendar file runs on an empty data folder, so
# what it costs beyond get_version is what it loads (a build that writes the text through
# libical loads quillet-calendar.so and its libraries for it).
#
# Usage: bench/module_loads.sh OTHER-QUILLET [build-dir] [pairs]   (build, 41)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
other="$(realpath "$1")"
build="$(realpath "${2:-$here/../build}")"
pairs="${3:-41}"
quillet="$build/quillet"
timer="$build/bench/pair_timer"
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export APPDATA="$work" XDG_CONFIG_HOME="$work/config"
"$other" call get_settings >/dev/null  # the file made once, by the older program

loaded() {  # PROGRAM ARGS...: the shared objects the run initialises
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c "calling init:"
}
row() {  # ARGS...: one command of both programs
  printf '%-40s shared objects: %3d this build, %3d the other\n' "call $2" "$(loaded "$quillet" "$@")" \
    "$(loaded "$other" "$@")"
  "$timer" -n "$pairs" "$quillet" "$@" -- "$other" "$@"
}
row call get_version
row call export_calendar '"2030-01-01"' '"2030-01-01"'
