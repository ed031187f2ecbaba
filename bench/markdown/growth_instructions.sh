#!/bin/bash
# The instructions each shape of markdown_growth_bench runs per iteration at n and 8n, counted
# by callgrind, and their ratio: linear work gives about x8. Unlike the timings, the counts do
# not move with the machine's load or with which core runs them. Needs valgrind.
#
#   bench/markdown/growth_instructions.sh [BENCH] [FILTER] [JOBS]
#
# BENCH defaults to build/bench/markdown/markdown_growth_bench, FILTER (a regex over the
# benchmark names) to every shape, JOBS to the number of cores. One line per shape: the ratio,
# the name and the counts, the highest ratio first.
set -euo pipefail
bench=$(realpath -m "${1:-build/bench/markdown/markdown_growth_bench}")
filter=${2:-.}
jobs=${3:-$(nproc)}
command -v valgrind > /dev/null || { echo "growth_instructions: valgrind is needed" >&2; exit 2; }
[ -x "$bench" ] || { echo "growth_instructions: no benchmark program at $bench" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count NAME REPS: the instructions of the timed operation over REPS one-iteration repetitions.
count() {
  local toggles
  case "$1" in
    Parse/*) toggles=(--toggle-collect='markdown::Document::parseLines*' --toggle-collect='markdown::parseInlineContent*') ;;
    Read/*) toggles=(--toggle-collect='markdown::deserializeMarkdownToDocument*') ;;
    Write/*) toggles=(--toggle-collect='markdown::serializeDocumentToMarkdown(MutableDocument const&, markdown::MarkdownBlockCache*)') ;;
    *) toggles=(--toggle-collect='std::_Function_handler<void (AttributedText&)*_M_invoke*') ;;
  esac
  local out; out=$(mktemp "$work/cg.XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out" "${toggles[@]}" "$bench" --benchmark_filter="^$1\$" \
    --benchmark_min_time=0 --benchmark_repetitions="$2" > /dev/null 2>&1
  echo "$1|$2|$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
}
export -f count
export bench work

"$bench" --benchmark_list_tests --benchmark_filter="$filter" |
  awk '{ print "1 " $0; print "3 " $0 }' |
  xargs -d '\n' -P "$jobs" -n 1 bash -c 'count "${0#* }" "${0%% *}"' > "$work/counts"

# Three repetitions less one leave two steady iterations, without what the first one sets up.
awk -F'|' '
  { name = $1; size = name; sub(/.*\//, "", size); sub(/\/[0-9]+$/, "", name)
    ir[name, size, $2] = $3; sizes[name] = sizes[name] " " size }
  END {
    for (name in sizes) {
      split(sizes[name], s, " "); n = s[1] + 0; m = n
      for (i in s) { if (s[i] + 0 < n) n = s[i] + 0; if (s[i] + 0 > m) m = s[i] + 0 }
      a = (ir[name, n, 3] - ir[name, n, 1]) / 2; b = (ir[name, m, 3] - ir[name, m, 1]) / 2
      printf "x%-6.2f %-40s n %9.3f M  8n %9.3f M\n", (a > 0 ? b / a : 0), name, a / 1e6, b / 1e6
    }
  }' "$work/counts" | sort -k1.2 -g -r
