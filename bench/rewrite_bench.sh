#!/usr/bin/env bash
# Times a one-line change (ZE) on a large INI file against a plain copy of
# the same file and against the floor, a copy flushed to disk by
# `dd ... conv=fsync` (the commit flushes the new file too), as whole
# processes; reports the ratios and the peak memory of ZE on the file and on
# one a tenth its size, which should be the same.
# Usage: bench/rewrite_bench.sh [LINES] [SECTIONS] [RUNS]; BUILD_DIR names the
# build directory (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-1000000}
sections=${2:-10000}
runs=${3:-5}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendal make_ini >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
q=$(cd "$build" && pwd)/quendal
"$build"/bench/make_ini "$lines" "$sections" "$work/big.ini"
cp "$work/big.ini" "$work/orig.ini"
size=$(stat -c %s "$work/big.ini")
echo "file: $lines lines in $sections sections, $size bytes"

now() { date +%s.%N; }
best_cp=999999 best_sync=999999 best_dd=999999 best_ze=999999 rss=0
mid=$((sections / 2))
for i in $(seq "$runs"); do
  sync
  t0=$(now); cp "$work/big.ini" "$work/copy.ini"; t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_cp" | bc -l) )) && best_cp=$d
  # The commit flushes the new file to disk; so does this copy.
  t0=$(now); cp "$work/big.ini" "$work/copy2.ini" && sync "$work/copy2.ini"; t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_sync" | bc -l) )) && best_sync=$d
  # The floor writes over an existing copy, which frees the old blocks as
  # the replace of the INI file does.
  cp "$work/big.ini" "$work/copy3.ini" && sync "$work/copy3.ini"
  t0=$(now); dd if="$work/big.ini" of="$work/copy3.ini" bs=1M conv=fsync status=none; t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l); (( $(echo "$d < $best_dd" | bc -l) )) && best_dd=$d
  rm -f "$work/copy.ini" "$work/copy2.ini" "$work/copy3.ini"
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
# The same change on a file a tenth the size: memory should not follow the size.
"$build"/bench/make_ini "$((lines / 10))" "$sections" "$work/small.ini"
( cd "$work" && NOSPACECHK=TRUE /usr/bin/time -f "%M" -o "$work/rss" "$q" small.ini ZE "[Section $mid]" "key7=?" "key7=small" /Q+ >/dev/null )
rss_small=$(cat "$work/rss")
printf 'dd conv=fsync (floor): %.3f s (best of %d)\n' "$best_dd" "$runs"
printf 'ZE:  %.3f s (best of %d), peak memory %d KiB (%d KiB on a tenth of the file)\n' "$best_ze" "$runs" "$rss" "$rss_small"
printf 'ratio ZE / cp: %.2f (target: at most 3)\n' "$(echo "$best_ze / $best_cp" | bc -l)"
printf 'ratio ZE / (cp + sync): %.2f\n' "$(echo "$best_ze / $best_sync" | bc -l)"
printf 'ratio ZE / floor: %.2f (target: at most 1.3)\n' "$(echo "$best_ze / $best_dd" | bc -l)"
if grep -a -q "^key7=run$runs" "$work/big.ini"; then echo "check: the changed line is in the file"; else echo "check FAILED: the change is missing"; exit 1; fi
