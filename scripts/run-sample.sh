#!/usr/bin/env bash
# From a fresh machine: installs what is needed, builds, and serves the sample
# album that the repository ships on port 8080 (or $LUMARIND_PORT), until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build_dir=${LUMARIND_BUILD_DIR:-build}

# A copy, so the album files that Lumarind publishes never land in the checkout.
album="$build_dir/sample-album"
rm -rf "$album"
cp -r samples/album "$album"
port=${LUMARIND_PORT:-8080}
echo "Serving the sample album from $album at http://127.0.0.1:$port/ ; press Ctrl-C to stop."
exec "$build_dir/lumarind" --headless --root "$album" --port "$port" "$@"
