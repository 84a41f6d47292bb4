#!/usr/bin/env bash
# Builds Varnel (optimised, as scripts/setup.sh does) and runs the solve
# benchmark on the study spots of quillet/bench/spots: flop, turn and river of
# one single-raised pot, each until its exploitability target.
# Usage: bash scripts/solve_bench.sh [threads] [spot.json ...]
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-8}
shift || true
spots=("$@")
[ ${#spots[@]} -gt 0 ] || spots=(quillet/bench/spots/river_srp.json quillet/bench/spots/turn_srp.json
                                  quillet/bench/spots/flop_srp.json)

bash scripts/setup.sh build/release
for spot in "${spots[@]}"; do
  build/release/quillet/quillet_solve_bench "$spot" --threads "$threads"
  echo
done
