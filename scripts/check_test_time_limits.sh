#!/usr/bin/env bash
# Fails when a test of a build folder has no time limit (the ctest property
# TIMEOUT, a positive number of seconds), naming each such test: a test
# without one that hangs holds the whole run until CI's own limit ends it, and
# no name is printed. ctest runs a test whose TIMEOUT is 0 or below (or not a
# number, which it reads as 0) without a limit.
# Usage: bash scripts/check_test_time_limits.sh CTEST BUILD-FOLDER
set -euo pipefail
"$1" --test-dir "$2" --show-only=json-v1 | node -e '
  const { tests } = JSON.parse(require("fs").readFileSync(0, "utf8"))
  const limitOf = (test) => (test.properties ?? []).find((property) => property.name === "TIMEOUT")?.value
  const unlimited = tests
    .filter((test) => !(typeof limitOf(test) === "number" && limitOf(test) > 0))
    .map((test) => (limitOf(test) === undefined ? test.name : `${test.name} (TIMEOUT ${limitOf(test)})`))
  if (unlimited.length > 0) {
    console.log(`${unlimited.length} of ${tests.length} tests have no time limit: ${unlimited.join(", ")}`)
    process.exit(1)
  }
  console.log(`every one of ${tests.length} tests has a time limit`)
'
