#!/usr/bin/env bash
# The real window's first paint per view after a switch, under a private Xvfb, on the page
# benchmark's small and large studies (bench/pages/window_views.mjs).
# Usage: bash bench/window_views.sh [build-dir]
#   (QUILLET_BENCH_ROUNDS=N windows per study, default 3; QUILLET_BENCH_RUNS=N switches per view in each, default 3)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
e2e="$here/../tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then (cd "$e2e" && npm ci --no-audit --no-fund); fi
work="$(mktemp -d /tmp/quillet-bench-XXXXXX)"
source "$here/window_common.sh"
bench_pages "$here/../ui" "$work/pages"
export "${desktop_env[@]}" QUILLET_BIN="$build/quillet" QUILLET_UI="$work/pages"
node "$here/pages/window_views.mjs"
