#!/usr/bin/env bash
# The preview benchmark: Lumarind's preview pipeline against vipsthumbnail on
# the same 12-megapixel photos, 100 and 1 000 of them. Installs libvips-tools
# (and GNU time) when missing, builds the photo generator and the pipeline's
# benchmark program, makes the photos once, and prints one table. Never part
# of the tests.
#
#   bench/preview_bench.sh [--counts 100,1000] [--work DIR] [--vips-modes processes,threads]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh libvips-tools time
build_dir=${LUMARIND_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja >/dev/null
fi
cmake --build "$build_dir" --target make_photos preview_bench >/dev/null
exec python3 bench/preview_bench.py --build "$build_dir" "$@"
