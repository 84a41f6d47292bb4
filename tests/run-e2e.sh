#!/usr/bin/env bash
# End-to-end tests: the real application on a virtual X screen, driven through
# WebKitWebDriver, against the loopback fakes of the remote services.
#   tests/run-e2e.sh [build folder]     (default build/release)
# Screenshots land in tests/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
for program in "$build_dir/src/varnel" "$build_dir/tests/varnel-fakes" "$build_dir/tests/varnel-e2e-reaper"; do
  if [ ! -x "$program" ]; then
    echo "run-e2e: $program is missing; build $build_dir first" >&2
    exit 1
  fi
done
# Each file has a time limit of its own, the whole run one too; a file that
# passes its limit is named, and whatever a file started is ended with it.
# The run itself goes under a reaper too: what a file's reaper leaves when it
# is killed outright falls to this one and ends with the run.
VARNEL_BUILD_DIR=$build_dir exec "$build_dir/tests/varnel-e2e-reaper" node tests/e2e/run-files.mjs tests/e2e/*.test.mjs
