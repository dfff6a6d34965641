#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer under the
# address and undefined-behaviour sanitizers (build/fuzz) and runs each for
# SECONDS (default 60), starting from the seeds in tests/fuzz/corpus. Exits
# non-zero when a target crashes, a sanitizer reports or a property breaks;
# the input that did it is kept in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh
if ! command -v clang++ >/dev/null ||
   [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
  echo "fuzz: skipped, clang with libFuzzer is not installed"
  exit 0
fi

# Absolute paths: each target works in a directory of its own.
dir=$PWD/build/fuzz
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUENDAL_FUZZ=ON -DQUENDAL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd tests/fuzz && ls -- *_fuzz.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$dir" -j "$(nproc)" --target $targets

mkdir -p "$dir/artifacts" "$dir/tmp"
echo "== fuzz (${seconds} s each) =="
failed=0
for target in $targets; do
  name=${target%_fuzz}
  corpus=$dir/corpus/$name
  log=$dir/$name.log
  mkdir -p "$corpus"
  # The first corpus directory takes what the run finds; the seeds stay as they are.
  if TMPDIR=$dir/tmp "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
       "$corpus" "$PWD/tests/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: ${runs:-?} executions in ${seconds} s"
  else
    failed=1
    echo "$name: FAILED (log $log)"
    grep -E "ERROR|property broken|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
  fi
done
exit $failed
