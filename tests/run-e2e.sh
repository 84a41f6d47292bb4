#!/usr/bin/env bash
# End-to-end tests: the real application in a virtual X server, driven through
# WebKitWebDriver, against the loopback fakes of the remote services.
#   tests/run-e2e.sh [build folder]     (default build/release)
# Screenshots land in tests/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
for program in "$build_dir/src/varnel" "$build_dir/tests/varnel-fakes"; do
  if [ ! -x "$program" ]; then
    echo "run-e2e: $program is missing; build $build_dir first" >&2
    exit 1
  fi
done
# -noreset: by default the X server starts over when its last client leaves and
# drops a client that is still connecting then, so an application started just
# as another one ended would find no display.
VARNEL_BUILD_DIR=$build_dir exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  node --test --test-concurrency=1 tests/e2e/
