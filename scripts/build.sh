#!/usr/bin/env bash
# Configures and builds Lumarind into build/ (or $LUMARIND_BUILD_DIR).
# Extra arguments go to CMake, e.g. -DLUMARIND_SANITIZER=address.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LUMARIND_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"
