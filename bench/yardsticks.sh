#!/usr/bin/env bash
# The backend's whole-process runs against their floors, on the year-of-data study
# (bench/year_study.h): each line pairs one `quillet call` with a program on the sqlite3 C API
# doing the same storage work (bench/floors.cpp), timed in turn (A B A B ...) by
# bench/pair_timer.cpp, which forks, execs and waits (no shell clock inside the interval), and
# prints the medians and the median of the pair-by-pair ratios.
#
# Usage: bench/yardsticks.sh [build-dir] [pairs] [rows...]
#   rows: rebuild start serve complete skip topics date stats calendar export backup import restore
#   (default: all; serve is browser mode's start sequence against one rebuild floor of the file). QUILLET=path times another build of the program against the same floors.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
pairs="${2:-11}"
rows=("${@:3}")
[ ${#rows[@]} -eq 0 ] && rows=(rebuild start serve complete skip topics date stats calendar export backup import restore)
quillet="${QUILLET:-$build/quillet}"
floors="$build/bench/floors"
timer="$build/bench/pair_timer"
gen="$build/bench/study_gen"
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
today="$(date +%F)"
tomorrow="$(date -d tomorrow +%F)"

# make_study DIR TOPICS: the study with its plan made, as the program leaves it after a start.
make_study() {
  mkdir -p "$1"
  APPDATA="$1" XDG_CONFIG_HOME="$1/config" "$quillet" call get_settings >/dev/null
  "$gen" "$1/Quillet/quillet.db" "$2"
  APPDATA="$1" XDG_CONFIG_HOME="$1/config" "$quillet" call check_missed_sessions >/dev/null
}
# Copies the study kept in DIR.template over DIR before each run of an operation that changes it.
reset_cmd() { echo "rm -rf '$1' && cp -a '$1.template' '$1'"; }
line() { printf '%-44s ' "$1"; }
pair() { "$timer" -n "$pairs" "$@"; }
auto_rows() {
  sqlite3 "$1" "SELECT count(*) FROM sessions WHERE status = 'scheduled' AND scheduled_date >= '$tomorrow' AND \
    (reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))"
}

want() { local r; for r in "${rows[@]}"; do [ "$r" = "$1" ] && return 0; done; return 1; }

if want rebuild; then
  for n in 800 3200 12800; do
    d="$work/r$n"
    make_study "$d" "$n"
    db="$d/Quillet/quillet.db"
    export APPDATA="$d" XDG_CONFIG_HOME="$d/config"
    line "rebuild, $n topics ($(auto_rows "$db") rows)"
    pair "$quillet" call recalculate_schedule -- "$floors" rebuild "$db" "$(auto_rows "$db")" "$tomorrow"
  done
fi

d="$work/s4000"
make_study "$d" 4000
db="$d/Quillet/quillet.db"
export APPDATA="$d" XDG_CONFIG_HOME="$d/config"
cp -a "$d" "$d.template"
sessions=$(sqlite3 "$db" "SELECT count(*) FROM sessions")
echo "study: 4000 topics, $sessions sessions, $(du -k "$db" | cut -f1) kB"
first_planned=$(sqlite3 "$db" "SELECT id FROM sessions WHERE status = 'scheduled' AND scheduled_date >= '$today' \
  ORDER BY scheduled_date, id LIMIT 1")

if want start; then
  line "call get_version / C start floor"
  pair "$quillet" call get_version -- "$floors" start "$db"
  line "call get_version / sqlite3 'select 1'"
  pair "$quillet" call get_version -- sqlite3 "$db" "select 1"
fi
if want serve; then
  # The floor writes its rows into a copy: written into the program's file they would be changes
  # the program's plan marker never saw (the floor runs without the file's triggers, as the
  # program does), and the start would keep a plan the floor had replaced.
  floor_db="$work/serve-floor.db"
  sqlite3 "$db" "VACUUM INTO '$floor_db'"
  rows_now="$(auto_rows "$db")"
  line "browser-mode start / rebuild floor"
  pair "$build/bench/serve_start" "$quillet" -- "$floors" rebuild "$floor_db" "$rows_now" "$tomorrow"
  # The first start of a day (or after a change made without a rebuild): the plan marker is gone
  # and the missed-session check rebuilds.
  line "  the same with the plan not current"
  pair --prep "sqlite3 '$db' 'DELETE FROM plan_marker' 2>/dev/null || true" "$build/bench/serve_start" "$quillet" -- \
    "$floors" rebuild "$floor_db" "$rows_now" "$tomorrow"
  # Memory as the first start of a day leaves it: that start's backup exports the whole file
  # beside the sequence (the timed starts above are stopped before it ends, so none leaves the
  # day's file), and the reading waits until that backup is done.
  rm -f "$d/Quillet/backups/quillet-backup-$today.json"
  line "  after the start sequence:"
  "$build/bench/serve_start" --settled "$quillet"
  echo "  (data file $(du -k "$db" | cut -f1) kB)"
fi
if want complete; then
  line "complete_session"
  pair --prep "$(reset_cmd "$d")" "$quillet" call complete_session "\"$first_planned\"" 7 -- \
    "$floors" complete "$db" "$first_planned" "$today"
fi
if want skip; then
  line "skip_session"
  pair --prep "$(reset_cmd "$d")" "$quillet" call skip_session "\"$first_planned\"" -- \
    "$floors" complete "$db" "$first_planned" "$today"
fi
if want topics; then
  line "get_topics"
  pair "$quillet" call get_topics -- "$floors" rows "$db" "SELECT * FROM topics ORDER BY priority, name"
fi
if want date; then
  line "get_sessions_for_date (tomorrow)"
  pair "$quillet" call get_sessions_for_date "\"$tomorrow\"" -- "$floors" rows "$db" \
    "SELECT * FROM sessions WHERE scheduled_date = ? ORDER BY scheduled_time, topic_name" "$tomorrow"
fi
if want stats; then
  line "get_stats"
  pair "$quillet" call get_stats -- "$floors" rows "$db" \
    "SELECT status, scheduled_date, substr(completed_date, 1, 10), topic_id, rating, scheduled_duration FROM sessions"
fi
if want calendar; then
  end=$(date -d "+55 days" +%F)
  line "export_calendar, 8 weeks"
  pair "$quillet" call export_calendar "\"$today\"" "\"$end\"" -- "$floors" calendar "$db" "$today" "$end"
fi
if want export; then
  line "export_data ($(("$("$quillet" call export_data | wc -c)" / 1024)) kB)"
  pair "$quillet" call export_data -- "$floors" export "$db"
fi
if want backup; then
  line "auto_backup"
  pair --prep "rm -rf '$d/Quillet/backups'" "$quillet" call auto_backup -- "$floors" export "$db"
fi
if want import || want restore; then
  # The backup the program restores, and the same rows as lines of values for the floor.
  "$quillet" call backup_now >/dev/null
  backup=$(basename "$(ls "$d"/Quillet/backups/quillet-manual-* | head -n1)")
  tsv="$work/rows.tsv"
  for t in topics sessions exams flashcards special_dates study_restrictions fitness_sports fitness_workouts \
    fitness_exercises; do
    sqlite3 -separator $'\t' -nullvalue '\N' "$db" "SELECT '$t', * FROM $t"
  done >"$tsv"
  rm -rf "$d.template" && cp -a "$d" "$d.template"
  empty="$work/empty"
  mkdir -p "$empty"
  APPDATA="$empty" "$quillet" call get_settings >/dev/null
  mkdir -p "$empty/Quillet/backups" && cp "$d/Quillet/backups/$backup" "$empty/Quillet/backups/"
  cp -a "$empty" "$empty.template"
  if want import; then
    line "restore_backup into an empty file"
    APPDATA="$empty" pair --prep "$(reset_cmd "$empty")" "$quillet" call restore_backup "\"$backup\"" -- \
      "$floors" import "$empty/Quillet/quillet.db" "$tsv" "$work/safety.json"
  fi
  if want restore; then
    line "restore_backup over the data"
    pair --prep "$(reset_cmd "$d")" "$quillet" call restore_backup "\"$backup\"" -- \
      "$floors" import "$db" "$tsv" "$work/safety.json"
  fi
fi
