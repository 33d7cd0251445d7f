#!/usr/bin/env bash
# Browser end-to-end tests: the pages in Chromium (playwright-core) against `quillet serve`.
# Usage: bash tests/e2e/run.sh <path-to-quillet>
# Installs playwright-core from the lock file on first use. Screenshots go to
# $QUILLET_ARTIFACTS (default: the program's folder/artifacts). Exit 77: no Chromium, skipped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quillet="$(realpath "${1:?usage: run.sh <path-to-quillet>}")"
if [ ! -x "$quillet" ]; then
  echo "run.sh: not a program: $quillet" >&2
  exit 1
fi
chromium="${QUILLET_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "run.sh: no Chromium at $chromium; skipping the browser tests"
  exit 77
fi
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
# The version the pages must show: the build's, from the header CMake generates beside the program.
version_header="$(dirname "$quillet")/generated/backend/version/version.h"
version="${QUILLET_VERSION:-$(sed -n 's/.*APP_VERSION = "\(.*\)";/\1/p' "$version_header" 2>/dev/null || true)}"
if [ -z "$version" ]; then
  echo "run.sh: no version in $version_header; set QUILLET_VERSION" >&2
  exit 1
fi
export QUILLET_BIN="$quillet" QUILLET_CHROMIUM="$chromium" QUILLET_VERSION="$version"
export QUILLET_ARTIFACTS="${QUILLET_ARTIFACTS:-$(dirname "$quillet")/artifacts}"
shopt -s nullglob
tests=(./*.test.mjs)
exec node --test --test-concurrency=1 "${tests[@]}"
