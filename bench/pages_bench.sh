#!/usr/bin/env bash
# The page benchmark (bench/pages/pages_bench.mjs): each view's first paint and start to ready
# for a small and a large study, in headless Chromium against `quillet serve`.
# Usage: bash bench/pages_bench.sh <build-folder>   (QUILLET_BENCH_RUNS=N for more switches)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:?usage: pages_bench.sh <build-folder>}")"
e2e="$here/../tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then (cd "$e2e" && npm ci --no-audit --no-fund); fi
export QUILLET_BIN="$build/quillet" QUILLET_CHROMIUM="${QUILLET_CHROMIUM:-/usr/bin/chromium}"
exec node "$here/pages/pages_bench.mjs"
