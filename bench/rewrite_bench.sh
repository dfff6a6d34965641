#!/usr/bin/env bash
# Times a one-line change (ZE) on a large INI file against a plain copy of
# the same file, as whole processes, and reports the ratio and peak memory.
# Usage: bench/rewrite_bench.sh [LINES] [SECTIONS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-1000000}
sections=${2:-10000}
runs=${3:-5}
cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release --target quendal make_ini >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
q=$PWD/build/release/quendal
build/release/bench/make_ini "$lines" "$sections" "$work/big.ini"
cp "$work/big.ini" "$work/orig.ini"
size=$(stat -c %s "$work/big.ini")
echo "file: $lines lines in $sections sections, $size bytes"

now() { date +%s.%N; }
best_cp=999999 best_sync=999999 best_ze=999999 rss=0
mid=$((sections / 2))
for i in $(seq "$runs"); do
  sync
  t0=$(now); cp "$work/big.ini" "$work/copy.ini"; t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_cp" | bc -l) )) && best_cp=$d
  # The commit flushes the new file to disk; so does this copy.
  t0=$(now); cp "$work/big.ini" "$work/copy2.ini" && sync "$work/copy2.ini"; t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_sync" | bc -l) )) && best_sync=$d
  # Alternate the value so every run really changes one line.
  from="key7=?"; to="key7=run$i"
  t0=$(now)
  ( cd "$work" && NOSPACECHK=TRUE /usr/bin/time -f "%M" -o "$work/rss" "$q" big.ini ZE "[Section $mid]" "$from" "$to" /Q+ >/dev/null )
  t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_ze" | bc -l) )) && best_ze=$d
  r=$(cat "$work/rss"); (( r > rss )) && rss=$r
done
printf 'cp:  %.3f s (best of %d)\n' "$best_cp" "$runs"
printf 'cp + sync: %.3f s (best of %d)\n' "$best_sync" "$runs"
printf 'ZE:  %.3f s (best of %d), peak memory %d KiB\n' "$best_ze" "$runs" "$rss"
printf 'ratio ZE / cp: %.2f (target: at most 3)\n' "$(echo "$best_ze / $best_cp" | bc -l)"
printf 'ratio ZE / (cp + sync): %.2f\n' "$(echo "$best_ze / $best_sync" | bc -l)"
if grep -a -q "^key7=run$runs" "$work/big.ini"; then echo "check: the changed line is in the file"; else echo "check FAILED: the change is missing"; exit 1; fi
