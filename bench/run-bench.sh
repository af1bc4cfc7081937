#!/usr/bin/env bash
# The serving benchmark: installs nginx, lighttpd and wrk, builds Lumarind, and
# measures all three on the same files over loopback. Never part of the tests.
#
#   bench/run-bench.sh [--quick] [--tls]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh nginx lighttpd wrk openssl
scripts/build.sh >/dev/null
exec python3 bench/serving_bench.py --build "${LUMARIND_BUILD_DIR:-build}" "$@"
