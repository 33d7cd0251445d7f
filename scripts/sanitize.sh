#!/usr/bin/env bash
# The unit and integration tests, and the fuzz targets for a fixed number of inputs, in a second
# build with AddressSanitizer and UndefinedBehaviorSanitizer (clang). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without optimisation and with line tables only: the sanitizers' checks make an optimised build
# three times as long to compile (a 2-core machine spends most of a CI run on it), and a report
# still names the file and line of every frame.
flags="-O0 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DQUILLET_SANITIZE=ON -DQUILLET_BUILD_FUZZ=ON -DQUILLET_BUILD_GUI=ON -DQUILLET_BUILD_BENCH=OFF
cmake --build build-asan
# faketime preloads itself ahead of the ASan runtime; leaks are not findings here (the fuzz
# targets keep their API object for the whole run).
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The command-line tests that run the program under faketime are left out here: the faketime
# preload and the ASan runtime can deadlock in clock_gettime at start-up (seen as a hang). They
# run in the normal build.
ctest --test-dir build-asan --output-on-failure -j 2 --timeout 900 -L 'unit|fuzz' -E '^(CallTest|StudyCallTest|ClockCallTest)[.]'
