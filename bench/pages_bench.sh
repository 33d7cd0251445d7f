#!/usr/bin/env bash
# The page benchmarks, in headless Chromium against `quillet serve`: each view's first paint and
# start to ready for a small and a large study (bench/pages/pages_bench.mjs), or with `cards` the
# Flashcards view, a search and a review step with 100 and 10,000 cards (bench/pages/cards_bench.mjs).
# Usage: bash bench/pages_bench.sh <build-folder> [cards]   (QUILLET_BENCH_RUNS=N for more runs)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:?usage: pages_bench.sh <build-folder> [cards]}")"
e2e="$here/../tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then (cd "$e2e" && npm ci --no-audit --no-fund); fi
export QUILLET_BIN="$build/quillet" QUILLET_CHROMIUM="${QUILLET_CHROMIUM:-/usr/bin/chromium}"
exec node "$here/pages/${2:-pages}_bench.mjs"
