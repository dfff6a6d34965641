#!/usr/bin/env bash
# Two batch-mode cases, each timed as whole processes and checked for equal
# results:
# - many files: a control file of LINES lines (ZA, ZE and ZL in turn, rotating
#   over FILES INI files) run once with /B and once as a shell loop that
#   starts the program for every line;
# - one file: 1,000 ZE changes to one 5,100-line file (50 sections of 100
#   keys, changed in turn) run with /B, with `augtool -f` (1,000 `set` and one
#   `save`, PHP lens) and with one program start per change; median of RUNS.
# Usage: bench/batch_bench.sh [LINES] [FILES] [RUNS]; BUILD_DIR names the
# build directory (default build/bench). augeas-tools is installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-10000}
files=${2:-100}
runs=${3:-3}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendal >/dev/null
q=$(cd "$build" && pwd)/quendal
if ! command -v augtool >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq augeas-tools >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NOSPACECHK=TRUE
now() { date +%s.%N; }
# Median of the figures given as arguments.
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

# Runs the control file $2 in directory $1 as one program start per line.
run_loop() {
  (
    cd "$1"
    while IFS= read -r line; do
      read -r -a args <<< "$line"
      "$q" "${args[@]}" /Q+ >/dev/null
    done < "$2"
  )
}

echo "== many files =="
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

t0=$(now)
(cd "$work/batch" && "$q" /B../ctrl.txt /Q+ >/dev/null)
t1=$(now)
batch=$(echo "$t1 - $t0" | bc -l)
t0=$(now)
run_loop "$work/loop" ../ctrl.txt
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

echo "== one file =="
one=$work/one
mkdir "$one"
# 50 sections of 100 keys with a blank line after each: 5,100 lines, LF.
awk 'BEGIN {
  for (s = 1; s <= 50; s++) {
    print "[S" s "]"
    for (k = 1; k <= 100; k++) printf "key%03d=value-%03d-of-section-%02d-set-when-the-file-was-made\n", k, k, s
    print ""
  }
}' > "$one/orig.ini"
# Change i goes to section i mod 50 and, per round of 50, five keys further on.
awk 'BEGIN {
  for (i = 0; i < 1000; i++) printf "app.ini ZE [S%d] key%03d=? key%03d=new-%d\n", i % 50 + 1, int(i / 50) * 5 + 1, int(i / 50) * 5 + 1, i
}' > "$one/ctrl.txt"
awk -v f="$one/app.ini" 'BEGIN {
  for (i = 0; i < 1000; i++) printf "set /files%s/S%d/key%03d new-%d\n", f, i % 50 + 1, int(i / 50) * 5 + 1, i
  print "save"
}' > "$one/script.aug"
echo "file: $(wc -l < "$one/orig.ini") lines, $(stat -c %s "$one/orig.ini") bytes; 1000 changes; median of $runs"

# Times one way ($1: batch, augtool or loop) on a fresh copy; keeps its result.
time_one() {
  cp "$one/orig.ini" "$one/app.ini"
  local t0 t1
  t0=$(now)
  case $1 in
    batch) (cd "$one" && "$q" /Bctrl.txt /Q+ >/dev/null) ;;
    augtool) augtool --noautoload -t "PHP.lns incl $one/app.ini" -f "$one/script.aug" >/dev/null ;;
    loop) run_loop "$one" ctrl.txt ;;
  esac
  t1=$(now)
  cp "$one/app.ini" "$one/result-$1.ini"
  echo "$t1 - $t0" | bc -l
}

declare -A med
for way in batch augtool loop; do
  figures=()
  for ((r = 1; r <= runs; r++)); do figures+=("$(time_one "$way")"); done
  med[$way]=$(median "${figures[@]}")
done
printf '/B:             %8.3f s\n' "${med[batch]}"
printf 'augtool -f:     %8.3f s\n' "${med[augtool]}"
printf 'one per change: %8.3f s\n' "${med[loop]}"
printf 'ratio /B / augtool: %.2f (target: at most 0.33)\n' "$(echo "${med[batch]} / ${med[augtool]}" | bc -l)"
printf 'ratio one per change / /B: %.1f\n' "$(echo "${med[loop]} / ${med[batch]}" | bc -l)"
if cmp -s "$one/result-batch.ini" "$one/result-augtool.ini" && cmp -s "$one/result-batch.ini" "$one/result-loop.ini"; then
  echo "check: all three leave the same file"
else
  echo "check FAILED: the results differ"; exit 1
fi
if cmp -s "$one/orig.ini" "$one/result-batch.ini"; then
  echo "check FAILED: nothing was changed"; exit 1
fi
