#!/usr/bin/env bash
# From a fresh machine: installs what is needed, builds, and runs Lumarind on
# the sample album that the repository ships, until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build_dir=${LUMARIND_BUILD_DIR:-build}

# A copy, so the album files that Lumarind publishes never land in the checkout.
album="$build_dir/sample-album"
rm -rf "$album"
cp -r samples/album "$album"
echo "Publishing the sample album in $album; press Ctrl-C to stop."
exec "$build_dir/lumarind" --headless --root "$album" "$@"
