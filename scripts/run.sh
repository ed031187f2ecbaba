#!/usr/bin/env bash
# Installs what is needed, builds the program alone and starts Korvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh korvane
exec ./build/src/app/korvane
