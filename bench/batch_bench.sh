#!/usr/bin/env bash
# Two batch-mode cases as whole processes, each way against another side by
# side, interleaved (A B B A ...) with `paired`, every run on fresh copies of
# the files; prints the median of the paired ratios with their range, and
# every run of either side must leave byte-identical files:
# - many files: a control file of LINES lines (ZA, ZE and ZL in turn, rotating
#   over FILES INI files) as a shell loop that starts the program for every
#   line against one /B run; all FILES files are checked;
# - one file: 1,000 ZE changes to one 5,100-line file (50 sections of 100
#   keys, changed in turn) run with /B against `augtool -f` (1,000 `set` and
#   one `save`, PHP lens), and one program start per change against /B.
# Usage: bench/batch_bench.sh [LINES] [FILES] [PAIRS]; PAIRS per case (default
# 9). BUILD_DIR names the build directory (default build/bench). augeas-tools
# is installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-10000}
files=${2:-100}
pairs=${3:-9}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendal paired >/dev/null
q=$(cd "$build" && pwd)/quendal
paired=$(cd "$build" && pwd)/bench/paired
if ! command -v augtool >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq augeas-tools >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NOSPACECHK=TRUE TEMP="$work"

# Runs the control file $2 in the current directory as one start of the
# program $1 per line.
cat >"$work/loop.sh" <<'EOF'
while IFS= read -r line; do
  read -r -a args <<< "$line"
  "$1" "${args[@]}" /Q+ >/dev/null
done < "$2"
EOF

echo "== many files =="
many=$work/many
mkdir "$many" "$many/orig" "$many/run"
restore=()
keep=()
for ((f = 1; f <= files; f++)); do
  printf '[S1]\r\nkey=1\r\n\r\n[S2]\r\nold=b\r\n\r\n[S3]\r\nx=1\r\n' > "$many/orig/F$f.INI"
  restore+=(-r "../orig/F$f.INI:F$f.INI")
  keep+=(-k "F$f.INI")
done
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
}' > "$many/ctrl.txt"
echo "control file: $lines lines over $files INI files; medians of $pairs pairs"
read -r median lo hi loop batch < <(cd "$many/run" && "$paired" -q -n "$pairs" "${restore[@]}" "${keep[@]}" \
  -- bash "$work/loop.sh" "$q" ../ctrl.txt -- "$q" /B../ctrl.txt /Q+)
printf '/B:         %9.1f ms, %7.3f ms per line\n' "$batch" "$(echo "$batch / $lines" | bc -l)"
printf 'shell loop: %9.1f ms, %7.3f ms per line\n' "$loop" "$(echo "$loop / $lines" | bc -l)"
printf 'shell loop / /B: %.1f (%.1f-%.1f)\n' "$median" "$lo" "$hi"
echo "check: every run of either side left the same $files files"
if diff -r "$many/orig" "$many/run" >/dev/null; then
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
echo "file: $(wc -l < "$one/orig.ini") lines, $(stat -c %s "$one/orig.ini") bytes; 1000 changes; medians of $pairs pairs"

# Both cases on the same copy app.ini, so that either check sees all three ways.
one_case() {
  (cd "$one" && "$paired" -q -n "$pairs" -r orig.ini:app.ini -k app.ini "$@")
}
read -r b_median b_lo b_hi b_batch b_aug < <(one_case -- "$q" /Bctrl.txt /Q+ \
  -- augtool --noautoload -t "PHP.lns incl $one/app.ini" -f "$one/script.aug")
cp "$one/app.ini" "$one/result-augtool.ini"
read -r l_median l_lo l_hi l_loop l_batch < <(one_case -- bash "$work/loop.sh" "$q" ctrl.txt -- "$q" /Bctrl.txt /Q+)
printf '/B:             %9.1f ms (%.1f ms against augtool)\n' "$l_batch" "$b_batch"
printf 'augtool -f:     %9.1f ms\n' "$b_aug"
printf 'one per change: %9.1f ms\n' "$l_loop"
printf '/B / augtool: %.2f (%.2f-%.2f), target at most 0.33\n' "$b_median" "$b_lo" "$b_hi"
printf 'one per change / /B: %.1f (%.1f-%.1f)\n' "$l_median" "$l_lo" "$l_hi"
if cmp -s "$one/result-augtool.ini" "$one/app.ini"; then
  echo "check: every run of all three ways left the same file"
else
  echo "check FAILED: the results differ"; exit 1
fi
if cmp -s "$one/orig.ini" "$one/app.ini"; then
  echo "check FAILED: nothing was changed"; exit 1
fi
