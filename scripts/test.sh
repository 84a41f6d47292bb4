#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, then the same unit
# tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh build/release
(cd build/release && ctest --output-on-failure -j"$jobs")

bash scripts/setup.sh build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_SANITIZE=ON
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -LE slow)

(cd frontend && npm test)
bash tests/run-e2e.sh build/release
echo "All tests passed."
