#!/usr/bin/env bash
# Runs a control file of LINES lines (ZA, ZE and ZL in turn, rotating over
# FILES INI files) once with /B and once as a shell loop that starts the
# program for every line; prints the time per line of both and checks that
# both leave the same files.
# Usage: bench/batch_bench.sh [LINES] [FILES]; BUILD_DIR names the build
# directory (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-10000}
files=${2:-100}
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quendal >/dev/null
q=$(cd "$build" && pwd)/quendal
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/orig" "$work/batch" "$work/loop"

for ((f = 1; f <= files; f++)); do
  printf '[S1]\r\nkey=1\r\n\r\n[S2]\r\nold=b\r\n\r\n[S3]\r\nx=1\r\n' > "$work/orig/F$f.INI"
done
cp "$work"/orig/*.INI "$work/batch/"
cp "$work"/orig/*.INI "$work/loop/"
# Line i works on file i mod FILES; on its visits m = 0, 1, 2 ... a file gets
# in turn ZA (adds km), ZA, ZE (changes old=) and ZL (removes the first key
# of the round), so every file grows by one key per round.
awk -v n="$lines" -v f="$files" 'BEGIN {
  for (i = 0; i < n; i++) {
    file = "F" (i % f + 1) ".INI"; m = int(i / f)
    if (m % 4 < 2) print file " ZA [S1] k" m "=" i
    else if (m % 4 == 2) print file " ZE [S2] old=? old=" i
    else print file " ZL [S1] k" (m - 3) "=?"
  }
}' > "$work/ctrl.txt"
echo "control file: $lines lines over $files INI files"

export NOSPACECHK=TRUE
now() { date +%s.%N; }

t0=$(now)
(cd "$work/batch" && "$q" /B../ctrl.txt /Q+ >/dev/null)
t1=$(now)
batch=$(echo "$t1 - $t0" | bc -l)

t0=$(now)
(
  cd "$work/loop"
  while IFS= read -r line; do
    read -r -a args <<< "$line"
    "$q" "${args[@]}" /Q+ >/dev/null
  done < ../ctrl.txt
)
t1=$(now)
loop=$(echo "$t1 - $t0" | bc -l)

printf '/B:         %8.3f s, %7.3f ms per line\n' "$batch" "$(echo "$batch * 1000 / $lines" | bc -l)"
printf 'shell loop: %8.3f s, %7.3f ms per line\n' "$loop" "$(echo "$loop * 1000 / $lines" | bc -l)"
printf 'ratio loop / batch: %.1f\n' "$(echo "$loop / $batch" | bc -l)"

if diff -r "$work/batch" "$work/loop" >/dev/null; then
  echo "check: both runs leave the same files"
else
  echo "check FAILED: the files differ"; exit 1
fi
if diff -r "$work/orig" "$work/batch" >/dev/null; then
  echo "check FAILED: nothing was changed"; exit 1
fi
