#!/usr/bin/env bash
# preview_plan against a plain rebuild of the same file, whole processes on the year-of-data
# study (bench/year_study.h) with 4,000 topics and its plan made: each line times
# `quillet call preview_plan CHANGES` (copy of the file into memory, the change, the rebuild
# there, both outlooks) against `quillet call recalculate_schedule` on the user's file, in turn
# (A B A B ...) with bench/pair_timer.cpp. The file is restored before every run, so each rebuild
# starts from the same plan. The ratio is A/B; the budget is 1.5.
#
# Usage: bench/preview_plan.sh [build-dir] [pairs] [topics]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
pairs="${2:-11}"
topics="${3:-4000}"
quillet="${QUILLET:-$build/quillet}"
timer="$build/bench/pair_timer"
gen="$build/bench/study_gen"
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

d="$work/s$topics"
mkdir -p "$d"
export APPDATA="$d" XDG_CONFIG_HOME="$d/config"
"$quillet" call get_settings >/dev/null
"$gen" "$d/Quillet/quillet.db" "$topics"
"$quillet" call check_missed_sessions >/dev/null
cp -a "$d" "$d.template"
db="$d/Quillet/quillet.db"
echo "study: $topics topics, $(sqlite3 "$db" "SELECT count(*) FROM sessions") sessions, $(du -k "$db" | cut -f1) kB"
reset="rm -rf '$d' && cp -a '$d.template' '$d'"
exam_topic=$(sqlite3 "$db" "SELECT id FROM topics ORDER BY id LIMIT 1")
off=$(date -d "+3 days" +%F)

for changes in '{}' '{"desired_retention": 0.85}' '{"daily_goal_minutes": 60}' \
  "{\"days_off\": [\"$off\"], \"topics\": {\"$exam_topic\": {\"priority\": 1}}}"; do
  printf '%-44s ' "preview_plan ${changes:0:32} / rebuild"
  "$timer" -n "$pairs" --prep "$reset" "$quillet" call preview_plan "$changes" -- "$quillet" call recalculate_schedule
done
