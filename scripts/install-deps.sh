#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumarind need.
# Only missing packages are installed, so a prepared machine pays nothing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev qt6-base-dev qt6-svg-dev python3 curl chromium xvfb xauth
  media-types desktop-file-utils zlib1g-dev clang libclang-rt-14-dev libturbojpeg0-dev libexif-dev libqrencode-dev
  libavahi-client-dev avahi-daemon avahi-utils dbus-daemon firefox-esr
  libminiupnpc-dev libnatpmp-dev libssl-dev)

# Node.js may come from elsewhere than Debian (with npm inside): look for the
# commands, not for the packages.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"

# npm packages of the viewer tests: playwright-core, which drives Debian's chromium
# and never downloads a browser of its own, and Ruffle, the Flash player the
# movies are played with. npm ci recreates node_modules, so a lock file newer
# than that folder means the packages changed.
viewer_tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/album/viewer"
if [ ! -d "$viewer_tests/node_modules" ] || [ "$viewer_tests/package-lock.json" -nt "$viewer_tests/node_modules" ]; then
  echo "Installing the npm packages of tests/album/viewer"
  (cd "$viewer_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --quiet --no-audit --no-fund)
fi

# npm packages the gallery page embeds at build time (PhotoSwipe).
gallery_libraries="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/web"
if [ ! -d "$gallery_libraries/node_modules" ] || [ "$gallery_libraries/package-lock.json" -nt "$gallery_libraries/node_modules" ]; then
  echo "Installing the npm packages of web/"
  (cd "$gallery_libraries" && npm ci --quiet --no-audit --no-fund)
fi
