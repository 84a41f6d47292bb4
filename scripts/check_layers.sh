#!/usr/bin/env bash
# Fails on an include that goes up the stack: a source file including a file
# of a layer above its own. Includes outside every layer (the standard
# library, oneTBB, tests) are not checked.
# Usage: bash scripts/check_layers.sh [repository root]
set -euo pipefail

# The layers, bottom first: a name and the folder that holds its files (the
# folder itself, not its subfolders). A file may include files of its own
# layer and of the layers listed before it.
layers=(
  "engine-primitives quillet/src"
  "engine-game       quillet/src/game"
  "engine-solve      quillet/src/solve"
)

cd "${1:-$(dirname "$0")/..}"

declare -A rank_of_folder
names=()
for entry in "${layers[@]}"; do
  read -r name folder <<<"$entry"
  rank_of_folder[$folder]=${#names[@]}
  names+=("$name")
done

status=0
checked=0
for entry in "${layers[@]}"; do
  read -r name folder <<<"$entry"
  rank=${rank_of_folder[$folder]}
  shopt -s nullglob
  files=("$folder"/*.hpp "$folder"/*.cpp)
  shopt -u nullglob
  # A folder with no sources is a stale row, and would make the check pass
  # without checking anything.
  if [ ${#files[@]} -eq 0 ]; then
    echo "layer $name: no sources in $folder"
    status=1
  fi
  for file in "${files[@]}"; do
    checked=$((checked + 1))
    while IFS=: read -r line target; do
      target_rank=${rank_of_folder[$(dirname "$target")]:-}
      if [ -n "$target_rank" ] && [ "$target_rank" -gt "$rank" ]; then
        echo "$file:$line: $name includes $target, of the layer ${names[$target_rank]} above it"
        status=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done
done
[ "$status" -eq 0 ] && echo "layers: $checked files in ${#layers[@]} layers include nothing above their own"
exit "$status"
