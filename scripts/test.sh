#!/usr/bin/env bash
# Without an argument: the whole check, as CI runs it. Configures and builds
# build/release, build/asan (sanitizers) and build/fuzz, reusing what they
# hold; runs every test in the first two, each test program whole and
# shuffled under the sanitizers, and each fuzz target for 5 seconds; exits
# non-zero on any failure.
# With a filter: only the tests it names, in the release build, which is
# built as far as they need. The filter is the label of a folder of tests/
# (a layer such as engine or ui, or e2e, install, ...) or a CTest regular
# expression over test names: scripts/test.sh engine, scripts/test.sh 'Wildcard'.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

if [ $# -gt 0 ]; then
  filter=$1
  cmake -S . -B build/release -G Ninja >/dev/null
  if [[ $filter =~ ^[a-z0-9_]+$ && -d tests/$filter && $filter != fuzz ]]; then
    # A folder's test program is all its label holds; the install tests
    # need the whole build.
    if [[ $filter == install ]]; then
      cmake --build build/release -j "$jobs"
    else
      cmake --build build/release -j "$jobs" --target "test_$filter"
    fi
    select=(-L "^$filter\$")
  else
    cmake --build build/release -j "$jobs"
    select=(-R "$filter")
  fi
  exec ctest --test-dir build/release --output-on-failure -j "$jobs" "${select[@]}"
fi

scripts/check-layers.sh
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
  # The fault tests share nothing in process (each run is a program start of
  # its own) and take minutes: once, under ctest, is enough.
  [ "$(basename "$program")" = test_faults ] && continue
  if ! log=$(ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$program" --gtest_shuffle --gtest_brief=1 2>&1); then
    printf '%s\n' "$log"
    echo "FAILED: $program run whole" >&2
    exit 1
  fi
  echo "$(basename "$program"): $(grep -a '^\[  PASSED  \]' <<<"$log")"
done
scripts/fuzz.sh 5
