#!/usr/bin/env bash
# The serving benchmark: installs nginx, lighttpd and wrk, builds Lumarind, and
# measures all three on the same files over loopback. Never part of the tests.
#
#   bench/run-bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in nginx lighttpd wrk; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
scripts/build.sh >/dev/null
exec python3 bench/serving_bench.py --build "${LUMARIND_BUILD_DIR:-build}" "$@"
