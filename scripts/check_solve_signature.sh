#!/usr/bin/env bash
# Runs the solve benchmark and passes only when it exits with 0 after
# printing the expected signature line: a benchmark that prints its signature
# and then fails (a check after the solve, a crash on the way out) fails too.
# Usage: bash scripts/check_solve_signature.sh SIGNATURE BENCHMARK [ARGUMENT ...]
set -uo pipefail
expected=$1
shift
output=$("$@")
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "the benchmark exited with status $status"
  exit 1
fi
if ! grep -qxF "signature $expected" <<<"$output"; then
  echo "no line \"signature $expected\""
  exit 1
fi
