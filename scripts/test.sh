#!/usr/bin/env bash
# Builds everything from scratch (a normal and a sanitizer build), runs
# every test and each fuzz target for a few seconds; exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
jobs=$(nproc)
for config in release asan; do
  dir=build/$config
  extra=()
  [ "$config" = asan ] && extra=(-DQUENDAL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($config) =="
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# Each test program whole in one process, in a shuffled order, under the
# sanitizers: a test may not lean on what another left behind.
echo "== tests (asan, each program whole, shuffled) =="
for program in build/asan/tests/test_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  if ! log=$(ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$program" --gtest_shuffle --gtest_brief=1 2>&1); then
    printf '%s\n' "$log"
    echo "FAILED: $program run whole" >&2
    exit 1
  fi
  echo "$(basename "$program"): $(grep -a '^\[  PASSED  \]' <<<"$log")"
done
scripts/fuzz.sh 5
