#!/usr/bin/env bash
# Checks the library table of docs/ARCHITECTURE.md against CMake: every library under src/ has
# one row, a row's links column names exactly the libraries CMake links the target to, and each
# of them has a row above it (the table runs bottom to top).
#   bash scripts/check_architecture.sh [BUILD_DIR]     (build/ by default; configured if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
doc=docs/ARCHITECTURE.md
out="$build/architecture"
mkdir -p "$out"

# CMake's own link graph: one edge per direct link, "// source -> target" in each edge line.
echo 'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)' >"$build/CMakeGraphVizOptions.cmake"
cmake -S . -B "$build" -G Ninja --graphviz="$out/links.dot" >/dev/null

libraries=$(grep -rhoz 'korvane_add_library([[:space:]]*NAME[[:space:]]*[A-Za-z0-9_]*' --include=CMakeLists.txt src \
  | tr '\0' '\n' | sed -E 's/.*NAME[[:space:]]*//' | sort -u)

# "name: link link ..." per library, its links to other libraries of src/ sorted, the korvane_
# prefix dropped (the shared precompiled headers and resource objects are not libraries of src/).
for lib in $libraries; do
  links=""
  for l in $(sed -nE "s|.*// ${lib} -> (korvane_[A-Za-z0-9_]+)\$|\1|p" "$out/links.dot" | sort -u); do
    if grep -qx "$l" <<<"$libraries"; then links+="${l#korvane_} "; fi
  done
  echo "${lib#korvane_}: ${links% }"
done | sort >"$out/cmake.txt"

# The table's rows: first cell the library, last cell its links, each name in backticks.
rows=$(awk '/^## Libraries/ {on = 1; next} /^## / {on = 0} on && /^\| `/' "$doc")
if [ -z "$rows" ]; then
  echo "check_architecture: no library table under '## Libraries' in $doc" >&2
  exit 1
fi
seen=" "
order_errors=""
: >"$out/doc.txt"
while IFS= read -r row; do
  name=$(cut -d'|' -f2 <<<"$row" | grep -o '`[^`]*`' | head -1 | tr -d '`')
  links=$(awk -F'|' '{print $(NF-1)}' <<<"$row" | { grep -o '`[^`]*`' || true; } | tr -d '`' | sort -u | tr '\n' ' ')
  for l in $links; do
    case "$seen" in *" $l "*) ;; *) order_errors+="  $name links $l, which has no row above it"$'\n' ;; esac
  done
  seen+="$name "
  echo "$name: ${links% }" >>"$out/doc.txt"
done <<<"$rows"
sort -o "$out/doc.txt" "$out/doc.txt"

status=0
if ! diff -u --label "CMake" --label "$doc" "$out/cmake.txt" "$out/doc.txt" >"$out/diff.txt"; then
  echo "check_architecture: the library table of $doc differs from CMake's links (- CMake, + doc):" >&2
  grep '^[-+][^-+]' "$out/diff.txt" >&2
  status=1
fi
if [ -n "$order_errors" ]; then
  echo "check_architecture: rows out of order in $doc:" >&2
  printf '%s' "$order_errors" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check_architecture: $(wc -l <"$out/cmake.txt") libraries match"
exit $status
