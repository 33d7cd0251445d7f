#!/usr/bin/env bash
# Shows that two builds of the program answer alike on the benchmarks' year-of-data study:
#   1. every read operation's answer, byte for byte, on one data file (both builds read copies
#      of the same file; the few values made from the clock are masked first);
#   2. the plan each build makes on its own copy of studies of several sizes (a full rebuild,
#      then the missed-session check), compared row by row without the random ids and the
#      creation times;
#   3. the answers of the writing operations on those copies (complete, skip, the refresh pass,
#      a new topic, a workout skipped and completed), masked alike, with the plan and the
#      workouts they leave.
# Prints each difference and exits 1 when there is any.
#
# Usage: bench/compare_answers.sh OLD_QUILLET NEW_QUILLET [build-dir] [topic counts...]
#   (a build's modules lie beside its executable; defaults: build, 800 4000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
old="$(realpath "$1")"
new="$(realpath "$2")"
build="$(realpath "${3:-$here/../build}")"
counts=("${@:4}")
[ ${#counts[@]} -eq 0 ] && counts=(800 4000)
gen="$build/bench/study_gen"
work="$(mktemp -d /tmp/quillet-compare-XXXXXX)"
trap 'rm -rf "$work"' EXIT
today="$(date +%F)"
tomorrow="$(date -d tomorrow +%F)"
in_month="$(date -d '+30 days' +%F)"
month_ago="$(date -d '-30 days' +%F)"
failures=0

call() {  # call BUILD DIR OP ARGS... : the answer (or the failure) as text
  local bin=$1 dir=$2
  shift 2
  APPDATA="$dir" XDG_CONFIG_HOME="$dir/config" "$bin" call "$@" 2>&1 || true
}
# Values made from the clock or at random: timestamps with microseconds, UUIDs, iCalendar stamps.
mask() {
  sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{1,6})?/<time>/g;
          s/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/<uuid>/g;
          s/DTSTAMP:[0-9TZ]+/DTSTAMP:<stamp>/g'
}
same() {  # same LABEL FILE_OLD FILE_NEW
  if grep -q '^quillet call:' "$2"; then
    printf '  FAILED    %s: %s\n' "$1" "$(head -c 200 "$2")"
    failures=$((failures + 1))
  elif cmp -s "$2" "$3"; then
    printf '  same      %s (%s bytes)\n' "$1" "$(wc -c <"$2")"
  else
    printf '  DIFFERENT %s\n' "$1"
    diff <(fold -w 200 "$2") <(fold -w 200 "$3") | head -n 8
    failures=$((failures + 1))
  fi
}
plan_rows() {
  sqlite3 "$1/Quillet/quillet.db" "SELECT topic_id, topic_name, subject, scheduled_date, scheduled_time,
    scheduled_duration, status, is_rescheduled, original_date, reschedule_reason, completed_date, rating
    FROM sessions ORDER BY topic_id, scheduled_date, status, reschedule_reason, original_date"
}
workout_rows() {
  sqlite3 "$1/Quillet/quillet.db" "SELECT sport_id, name, scheduled_date, scheduled_time, duration, status,
    difficulty FROM fitness_workouts ORDER BY sport_id, scheduled_date, name, status"
  sqlite3 "$1/Quillet/quillet.db" "SELECT id, ease_factor, interval, repetitions FROM fitness_sports ORDER BY id"
}

for n in "${counts[@]}"; do
  base="$work/study$n"
  mkdir -p "$base"
  # Both builds make the file their own first (each adds the setting defaults it knows).
  APPDATA="$base" XDG_CONFIG_HOME="$base/config" "$old" call get_settings >/dev/null
  APPDATA="$base" XDG_CONFIG_HOME="$base/config" "$new" call get_settings >/dev/null
  "$gen" "$base/Quillet/quillet.db" "$n"
  echo "study of $n topics"

  # 2. The plans each build makes from the same file.
  cp -a "$base" "$work/old$n" && cp -a "$base" "$work/new$n"
  for side in old new; do
    bin=$old && [ $side = new ] && bin=$new
    call "$bin" "$work/$side$n" recalculate_schedule | mask >"$work/$side$n.rebuild"
    plan_rows "$work/$side$n" >"$work/$side$n.plan-rebuilt"
    call "$bin" "$work/$side$n" check_missed_sessions | mask >"$work/$side$n.missed"
    call "$bin" "$work/$side$n" check_missed_sessions | mask >"$work/$side$n.missed-again"
    plan_rows "$work/$side$n" >"$work/$side$n.plan"
  done
  same "recalculate_schedule" "$work/old$n.rebuild" "$work/new$n.rebuild"
  same "plan after the rebuild" "$work/old$n.plan-rebuilt" "$work/new$n.plan-rebuilt"
  same "check_missed_sessions" "$work/old$n.missed" "$work/new$n.missed"
  same "check_missed_sessions again" "$work/old$n.missed-again" "$work/new$n.missed-again"
  same "plan after the missed-session check" "$work/old$n.plan" "$work/new$n.plan"

  # 1. Every read operation, both builds on copies of the file the old build planned.
  db="$work/old$n/Quillet/quillet.db"
  topic=$(sqlite3 "$db" "SELECT id FROM topics ORDER BY priority, name LIMIT 1")
  sport=$(sqlite3 "$db" "SELECT id FROM fitness_sports ORDER BY name LIMIT 1")
  workout=$(sqlite3 "$db" "SELECT id FROM fitness_workouts WHERE sport_id = '$sport' ORDER BY scheduled_date LIMIT 1")
  spaced=$(sqlite3 "$db" "SELECT w.id FROM fitness_workouts w JOIN fitness_sports s ON s.id = w.sport_id
    WHERE s.use_scheduling AND w.status = 'planned' ORDER BY s.name, w.scheduled_date LIMIT 1")
  planned=$(sqlite3 "$db" "SELECT id FROM sessions WHERE status = 'scheduled' AND scheduled_date >= '$today'
    ORDER BY scheduled_date, id LIMIT 1")
  end8=$(date -d '+55 days' +%F)
  cp -a "$work/old$n" "$work/read-old$n" && cp -a "$work/old$n" "$work/read-new$n"
  read_op() {
    call "$old" "$work/read-old$n" "$@" | mask >"$work/a.txt"
    call "$new" "$work/read-new$n" "$@" | mask >"$work/b.txt"
    same "$*" "$work/a.txt" "$work/b.txt"
  }
  for op in get_version get_settings get_topics get_topic_names get_sessions get_today_sessions get_today get_exams \
    get_special_dates get_study_restrictions get_stats get_flashcards get_due_flashcards get_fitness_sports \
    get_all_fitness_workouts get_memory_levels get_recall_bands get_exam_readiness_days export_data export_file; do
    read_op "$op"
  done
  read_op get_today "\"$tomorrow\""
  read_op get_sessions_for_date "\"$tomorrow\""
  read_op get_sessions_for_date "\"$today\""
  read_op get_sessions_in_range "\"$today\"" "\"$in_month\""
  read_op get_topic_sessions "\"$topic\""
  read_op get_fitness_workouts "\"$sport\""
  read_op get_fitness_exercises "\"$sport\""
  read_op get_fitness_exercises "\"$sport\"" "\"$workout\""
  read_op get_workload "\"$month_ago\"" "\"$in_month\""
  read_op get_review_days "\"$month_ago\"" "\"$in_month\""
  read_op get_manual_conflicts "\"$today\"" "\"$in_month\""
  read_op get_manual_conflicts "\"$today\"" "\"$in_month\"" '"reduced"'
  read_op export_calendar "\"$today\"" "\"$end8\""

  # 3. Writing operations on copies of the same file, with the plan and the workouts they leave
  #    (rows sorted once masked: a topic the operation adds has an id of its own on each side).
  write_op() {
    rm -rf "$work/w-old" "$work/w-new"
    cp -a "$work/old$n" "$work/w-old" && cp -a "$work/old$n" "$work/w-new"
    call "$old" "$work/w-old" "$@" | mask >"$work/a.txt"
    call "$new" "$work/w-new" "$@" | mask >"$work/b.txt"
    same "$*" "$work/a.txt" "$work/b.txt"
    plan_rows "$work/w-old" | mask | LC_ALL=C sort >"$work/a.txt"
    plan_rows "$work/w-new" | mask | LC_ALL=C sort >"$work/b.txt"
    same "plan after $1" "$work/a.txt" "$work/b.txt"
    workout_rows "$work/w-old" | mask >"$work/a.txt"
    workout_rows "$work/w-new" | mask >"$work/b.txt"
    same "workouts after $1" "$work/a.txt" "$work/b.txt"
  }
  write_op complete_session "\"$planned\"" 7
  write_op skip_session "\"$planned\""
  write_op deep_refresh
  write_op add_topic '{"name": "A topic of its own", "subject": "A subject of its own"}'
  write_op skip_fitness_workout "\"$spaced\""
  write_op update_fitness_workout "\"$spaced\"" '{"status": "completed", "difficulty": 7}'
done
if [ "$failures" -gt 0 ]; then
  echo "$failures difference(s)"
  exit 1
fi
echo "all answers and plans the same"
