#!/usr/bin/env bash
# Times the planning options side by side with `paired` (whole processes,
# A B B A ..., every run on a fresh copy of the file):
# - a ZE that changes nothing against a ZE that changes one line, on the
#   1,020,000-line file (target: at most a third);
# - /N /DIFF of the 1,000-line control file on the 5,100-line file against
#   the real /B run (target: at most 1.5 times);
# - /DIFF of a one-line change of the 1,020,000-line file, for real and
#   with /N, against `diff -u` on the two files (target: at most 1), and the
#   real one against the same change without /DIFF.
# Usage: bench/plan_bench.sh [PAIRS]; BUILD_DIR names the build directory
# (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-7}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendal make_keys paired >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
q=$(cd "$build" && pwd)/quendal
paired=$(cd "$build" && pwd)/bench/paired
make_keys=$(cd "$build" && pwd)/bench/make_keys
export NOSPACECHK=TRUE
cd "$work"

"$make_keys" 10000 100 1 big.orig
echo "large file: $(wc -l < big.orig) lines, $(stat -c %s big.orig) bytes"
# The value line 50 of section 5,000 has, and a new one.
same="key050=v05000.050-ab"
new="key050=changed"

echo "== ZE that changes nothing / ZE that changes one line =="
"$paired" -n "$pairs" -r big.orig:big.ini -- \
  "$q" big.ini ZE "[S05000]" "key050=?" "$same" /Q+ -- \
  "$q" big.ini ZE "[S05000]" "key050=?" "$new" /Q+

echo "== /DIFF of a one-line change / diff -u of the two files =="
cp big.orig big.new
"$q" big.new ZE "[S05000]" "key050=?" "$new" /Q+ >/dev/null
cmp -s big.orig big.new && { echo "check FAILED: the change is missing"; exit 1; }
"$paired" -n "$pairs" -r big.orig:big.ini -- \
  sh -c "\"$q\" big.ini ZE [S05000] key050=? $new /Q+ /DIFF > run.diff" -- \
  sh -c "diff -u big.orig big.new > gnu.diff; test \$? -eq 1"
echo "== the same /DIFF / the change without /DIFF (what the diff adds) =="
"$paired" -n "$pairs" -r big.orig:big.ini -- \
  sh -c "\"$q\" big.ini ZE [S05000] key050=? $new /Q+ /DIFF > run.diff" -- \
  "$q" big.ini ZE "[S05000]" "key050=?" "$new" /Q+
echo "== /N /DIFF of the same change / diff -u of the two files =="
"$paired" -n "$pairs" -r big.orig:big.ini -- \
  sh -c "\"$q\" big.ini ZE [S05000] key050=? $new /Q+ /N /DIFF > dry.diff" -- \
  sh -c "diff -u big.orig big.new > gnu.diff; test \$? -eq 1"
# The diff must be the one diff -u writes, apart from the times in its header.
if diff <(tail -n +3 dry.diff) <(tail -n +3 gnu.diff) >/dev/null && cmp -s run.diff dry.diff; then
  echo "check: the diff is diff -u's, for real and with /N"
else
  echo "check FAILED: the diffs differ"; exit 1
fi

echo "== /N /DIFF of the control file / the real /B run =="
# 50 sections of 100 keys with a blank line after each: 5,100 lines, LF, as
# bench/batch_bench.sh makes it; 1,000 ZE changes.
awk 'BEGIN {
  for (s = 1; s <= 50; s++) {
    print "[S" s "]"
    for (k = 1; k <= 100; k++) printf "key%03d=value-%03d-of-section-%02d-set-when-the-file-was-made\n", k, k, s
    print ""
  }
}' > app.orig
awk 'BEGIN {
  for (i = 0; i < 1000; i++) printf "app.ini ZE [S%d] key%03d=? key%03d=new-%d\n", i % 50 + 1, int(i / 50) * 5 + 1, int(i / 50) * 5 + 1, i
}' > ctrl.txt
echo "file: $(wc -l < app.orig) lines; control file: $(wc -l < ctrl.txt) lines"
"$paired" -n "$pairs" -r app.orig:app.ini -- \
  sh -c "\"$q\" /Bctrl.txt /Q+ /N /DIFF > ctrl.diff" -- \
  "$q" /Bctrl.txt /Q+
cp app.orig app.ini
"$q" /Bctrl.txt /Q+ /N /DIFF 2>/dev/null | sed 's/^\(---\|+++\) app.ini$/\1 patched.ini/' > ctrl.diff
cp app.orig patched.ini
patch -s -p0 < ctrl.diff
"$q" /Bctrl.txt /Q+ >/dev/null
if cmp -s app.ini patched.ini && ! cmp -s app.orig app.ini; then
  echo "check: the dry run's diff gives the real run's file"
else
  echo "check FAILED: the dry run's diff does not give the real run's file"; exit 1
fi
