#!/usr/bin/env bash
# Takes docs/window.png: the main window serving the sample album, and
# docs/window-qr.png: the same with the album's QR code open, on a virtual
# display (Debian's xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LUMARIND_BUILD_DIR:-build}
cmake --build "$build_dir" --target window_screenshot
xvfb-run -a -s "-screen 0 1024x768x24" "$build_dir/tools/window_screenshot" docs/window.png samples/album
xvfb-run -a -s "-screen 0 1024x768x24" "$build_dir/tools/window_screenshot" --qr docs/window-qr.png samples/album
echo "docs/window.png docs/window-qr.png"
