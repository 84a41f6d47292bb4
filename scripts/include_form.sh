# Sourced by the layer checks, which place an included file in a layer by the
# path it is included by. A project header is included in quotes by its path
# from the repository root ("src/online/x.hpp"): a relative path
# ("../online/x.hpp", "solve/walk.hpp") or angle brackets
# (<src/online/x.hpp>) still compile, and would pass the checks unseen.

# The repository's folders that hold headers.
project_folders=" quillet src tests tools "

# Reads one #include line: sets include_target to the path it names (empty
# for a line that names none), include_written to that path with its quotes
# or brackets, and include_refused to 1 when the line names a project header
# in any other form than the one above, else to 0.
read_include() {
  include_target=
  include_written=
  include_refused=0
  local quoted='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
  local angled='^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>'
  if [[ $1 =~ $quoted ]]; then
    include_target=${BASH_REMATCH[1]}
    include_written="\"$include_target\""
    if [[ $project_folders != *" ${include_target%%/*} "* ||
          /$include_target/ == */../* || /$include_target/ == */./* ]]; then
      include_refused=1
    fi
  elif [[ $1 =~ $angled ]]; then
    include_target=${BASH_REMATCH[1]}
    include_written="<$include_target>"
    [[ $project_folders == *" ${include_target%%/*} "* ]] && include_refused=1
  fi
  return 0
}

# The line the checks print for a refused include, at file $1, line $2.
print_include_refusal() {
  echo "$1:$2: includes $include_written: project headers are included in quotes by their path from the repository root"
}
