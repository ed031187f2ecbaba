#!/usr/bin/env bash
# Installs what is needed, builds everything (benchmarks too, which are run only by hand),
# checks docs/ARCHITECTURE.md's library table against CMake and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/check_architecture.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
