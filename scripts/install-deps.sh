#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git
  # qt6-multimedia-dev brings libqt6multimedia6 with the FFmpeg backend the program selects.
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-multimedia-dev
  libqt6svg6 libqt6pdf6 qt6-qpa-plugins
  libmpv-dev libzip-dev libfontconfig-dev uuid-dev libssl-dev nlohmann-json3-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick poppler-utils cmark cmark-gfm
  fonts-noto-cjk fonts-wqy-microhei fonts-noto-color-emoji unicode-data
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
