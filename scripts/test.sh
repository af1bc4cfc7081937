#!/usr/bin/env bash
# From a fresh machine: installs what is needed, builds, and runs every test:
# a short run of each fuzz target (clang build in build-fuzz/), then the
# CTest suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh "$@"
scripts/fuzz.sh "${LUMARIND_FUZZ_SECONDS:-30}"
build_dir=${LUMARIND_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
