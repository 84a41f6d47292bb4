#!/usr/bin/env bash
# Fails on an include that goes up the application's stack: a file of src/
# including a file of a layer above its own, or of a layer beside it. Includes
# outside these folders (the engine, system and third-party headers, tests) are
# not checked. A project header included in any other form than in quotes from
# the repository root, which the check could not place, fails as well.
# Usage: bash scripts/check_src_layers.sh [repository root]
set -euo pipefail
source "$(dirname "$0")/include_form.sh"

# The layers, bottom first, one level a row. A file may include files of its
# own folder and of the rows before its own; folders that share a row stand
# side by side and include neither each other. Only a folder's own files are
# checked, not its subfolders.
levels=(
  "src/base"
  "src/online"
  "src/state"
  "src/dispatch"
  "src/commands src/page"
  "src/startup"
  "src/shell src/driver"
)

cd "${1:-$(dirname "$0")/..}"

declare -A level_of_folder
for level in "${!levels[@]}"; do
  for folder in ${levels[$level]}; do level_of_folder[$folder]=$level; done
done

status=0
checked=0
for folder in "${!level_of_folder[@]}"; do
  level=${level_of_folder[$folder]}
  shopt -s nullglob
  files=("$folder"/*.hpp "$folder"/*.cpp)
  shopt -u nullglob
  # A folder without sources is a stale row, and would pass without a check.
  if [ ${#files[@]} -eq 0 ]; then
    echo "$folder: no sources"
    status=1
  fi
  checked=$((checked + ${#files[@]}))
  [ ${#files[@]} -gt 0 ] || continue
  while IFS=: read -r file line directive; do
    read_include "$directive"
    if [ "$include_refused" -eq 1 ]; then
      print_include_refusal "$file" "$line"
      status=1
      continue
    fi
    target=$include_target
    target_folder=${target%/*}
    target_level=${level_of_folder[$target_folder]:-}
    [ -n "$target_level" ] || continue
    if [ "$target_level" -gt "$level" ]; then
      echo "$file:$line: includes $target, of the layer $target_folder above $folder"
      status=1
    elif [ "$target_level" -eq "$level" ] && [ "$target_folder" != "$folder" ]; then
      echo "$file:$line: includes $target, of the layer $target_folder beside $folder"
      status=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${files[@]}")
done
[ "$status" -eq 0 ] && echo "layers: $checked files in ${#level_of_folder[@]} folders include nothing above their own"
exit "$status"
