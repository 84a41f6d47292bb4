#!/usr/bin/env bash
# Fails on an include that goes up the stack: a source file including a file
# of a layer above its own, and on a project header included in any other form
# than in quotes from the repository root, which the check could not place.
# Includes outside every layer (the standard library, oneTBB, tests) are not
# checked.
# Usage: bash scripts/check_layers.sh [repository root]
set -euo pipefail
source "$(dirname "$0")/include_form.sh"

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
  checked=$((checked + ${#files[@]}))
  # One grep per layer, and the folder taken by expansion: forking per
  # include would make the check the slowest of the engine's tests.
  while IFS= read -r found; do
    file=${found%%:*}
    rest=${found#*:}
    line=${rest%%:*}
    read_include "${rest#*:}"
    if [ "$include_refused" -eq 1 ]; then
      print_include_refusal "$file" "$line"
      status=1
      continue
    fi
    target=$include_target
    target_rank=${rank_of_folder[${target%/*}]:-}
    if [ -n "$target_rank" ] && [ "$target_rank" -gt "$rank" ]; then
      echo "$file:$line: $name includes $target, of the layer ${names[$target_rank]} above it"
      status=1
    fi
  done < <([ ${#files[@]} -eq 0 ] ||
           grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${files[@]}")
done
[ "$status" -eq 0 ] && echo "layers: $checked files in ${#layers[@]} layers include nothing above their own"
exit "$status"
