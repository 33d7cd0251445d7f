#!/usr/bin/env bash
# Installs what is missing, builds Quillet and starts it (the window, or browser mode when
# there is no display). Extra arguments go to the program, e.g. `scripts/start.sh serve`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec ./build/quillet "$@"
