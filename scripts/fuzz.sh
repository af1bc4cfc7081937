#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and
# runs each for a while from its seed corpus; a finding stops the run with the
# crashing input saved in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 30; 600 for a long run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${LUMARIND_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DLUMARIND_FUZZ=ON >/dev/null
cmake --build "$build" --target FuzzRequest FuzzIni FuzzEntry
mkdir -p "$build/findings"
for target in FuzzRequest FuzzIni FuzzEntry; do
  case $target in
    FuzzRequest) seeds=tests/fuzz/corpus/request ;;
    FuzzIni) seeds=tests/fuzz/corpus/ini ;;
    FuzzEntry) seeds=tests/fuzz/corpus/entry ;;
  esac
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for $seconds s"
  "$build/tests/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=8192 \
    -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    2>&1 | grep -E "^#[0-9]+ *DONE|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written" || true
  if ls "$build/findings/$target-"* >/dev/null 2>&1; then
    echo "FAIL: $target found inputs that crash, in $build/findings/"
    exit 1
  fi
done
echo "fuzz: no finding"
