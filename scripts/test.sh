#!/usr/bin/env bash
# Installs what is missing, builds Quillet and runs every test (unit, integration, command line,
# window under Xvfb, pages in headless Chromium, the pages' scripts type-checked, clang-tidy over
# src/), then the unit, integration and fuzz tests again in a second build with AddressSanitizer
# and UndefinedBehaviorSanitizer (scripts/sanitize.sh).
# Artifacts (screenshots) go to build/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_WERROR=ON
cmake --build build
mkdir -p build/artifacts
export QUILLET_ARTIFACTS="$PWD/build/artifacts"
ctest --test-dir build --output-on-failure -j 2 --timeout 900
bash scripts/sanitize.sh
