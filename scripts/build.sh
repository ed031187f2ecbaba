#!/usr/bin/env bash
# Configures build/ (Ninja, ccache) and builds the named targets, or everything.
#   bash scripts/build.sh              everything: program, tests, tools, benchmarks
#   bash scripts/build.sh korvane      the program alone
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
