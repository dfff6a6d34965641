#!/usr/bin/env bash
# Commands side by side with the tools a script would use instead, as whole
# processes: each case runs both sides interleaved (A B B A ...) with `paired`,
# each run on a fresh copy of the file, and prints the median of the paired
# ratios QUENDAL / other with their range. Where both sides change the file,
# every run of either side must leave it byte-identical. Messages go to
# /dev/null, none are switched off.
# Usage: bench/command_bench.sh [PAIRS] [BIG]; PAIRS per case (default 9, the
# 20-line case 30 times as many), BIG=0 leaves out the 207 MB file. BUILD_DIR
# names the build directory (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-9}
big=${2:-1}
build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendal make_keys paired >/dev/null
q=$(cd "$build" && pwd)/quendal
paired=$(cd "$build" && pwd)/bench/paired
make_keys=$(cd "$build" && pwd)/bench/make_keys
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export NOSPACECHK=TRUE TEMP="$work"

"$make_keys" 1 18 1 small.orig             # 20 lines
"$make_keys" 10000 100 1 big.orig          # 1,020,000 lines, 21 MB
"$make_keys" 20000 50 0 many.orig          # 20,000 sections in the same size
"$make_keys" 20000 5 270 blank.orig        # 7.7 MB, mostly blank lines
[ "$big" = 0 ] || "$make_keys" 100000 100 1 huge.orig   # 10,200,000 lines, 211 MB

# The floor of a rewrite: the bytes copied and flushed, then renamed in place.
cat >floor.sh <<'EOF'
dd if="$1" of="$1.new" bs=1M conv=fsync status=none && mv "$1.new" "$1"
EOF
# XX: the blank lines of a section go, and every section ends with one empty line.
cat >xx.awk <<'EOF'
/^\[/ { if (sec) print ""; sec = 1; print; next }
sec && /^ *$/ { next }
{ print }
END { if (sec) print "" }
EOF
cat >xx.sh <<'EOF'
awk -f xx.awk "$1" >"$1.new" && mv "$1.new" "$1"
EOF

printf '%-44s %-12s %10s %10s  %s\n' "case" "against" "QUENDAL ms" "other ms" "QUENDAL / other: median (min-max)"
# case NAME AGAINST TARGET FILE ORIGS KEEP -- QUENDAL... -- OTHER...: before
# every run each ORIG (comma-separated) is copied to its .ini.
case_() {
  local name=$1 against=$2 target=$3 file=$4 origs=$5 keep=$6 n=$pairs o
  shift 6
  [ "$file" = small.ini ] && n=$((pairs * 30))
  local r=() k=()
  for o in ${origs//,/ }; do r+=(-r "$o:${o%.orig}.ini"); done
  [ "$keep" = keep ] && k=(-k "$file")
  read -r median lo hi a b < <("$paired" -q -n "$n" "${r[@]}" "${k[@]}" "$@")
  printf '%-44s %-12s %10.1f %10.1f  %.2f (%.2f-%.2f)%s%s\n' "$name" "$against" "$a" "$b" "$median" "$lo" "$hi" \
    "${target:+, target at most $target}" "$([ "$keep" = keep ] && echo ', files identical')"
}

ze=(ZE "[S05000]" "key007=?" "key007=new")
sed_ze=(sed -i -e '/^\[S05000\]$/,/^\[/s/^key007=.*/key007=new/')
case_ "ZE, 20 lines" "sed -i" "" small.ini small.orig keep \
  -- "$q" small.ini ZE "[S00001]" "key007=?" "key007=new" \
  -- sed -i -e '/^\[S00001\]$/,/^\[/s/^key007=.*/key007=new/' small.ini
case_ "ZE, 20 lines" "floor" "" small.ini small.orig - \
  -- "$q" small.ini ZE "[S00001]" "key007=?" "key007=new" -- sh floor.sh small.ini
case_ "ZE, 21 MB" "sed -i" "" big.ini big.orig keep -- "$q" big.ini "${ze[@]}" -- "${sed_ze[@]}" big.ini
case_ "ZE, 21 MB" "floor" 1.3 big.ini big.orig - -- "$q" big.ini "${ze[@]}" -- sh floor.sh big.ini
if [ "$big" != 0 ]; then
  case_ "ZE, 211 MB" "sed -i" "" huge.ini huge.orig keep -- "$q" huge.ini "${ze[@]}" -- "${sed_ze[@]}" huge.ini
  case_ "ZE, 211 MB" "floor" 1.6 huge.ini huge.orig - -- "$q" huge.ini "${ze[@]}" -- sh floor.sh huge.ini
fi
case_ "ZL ???? key0#5=? (100,000 lines dropped)" "sed -i" 1.5 big.ini big.orig keep \
  -- "$q" big.ini ZL "????" "key0#5=?" -- sed -i -e '/^key0[0-9]5=/d' big.ini
case_ "ZL ???? key005=? (10,000 lines dropped)" "sed -i" 1.5 big.ini big.orig keep \
  -- "$q" big.ini ZL "????" "key005=?" -- sed -i -e '/^key005=/d' big.ini
case_ "ZL [S? ?=v05001.005-ab (1 line dropped)" "sed -i" 1.5 big.ini big.orig keep \
  -- "$q" big.ini ZL "[S?" "?=v05001.005-ab" -- sed -i -e '/^[^=]*=v05001\.005-ab$/d' big.ini
case_ "SE ???? -ab -cd (1,000,000 lines changed)" "sed -i" 1.5 big.ini big.orig keep \
  -- "$q" big.ini SE "????" "-ab" "-cd" -- sed -i -e 's/-ab/-cd/' big.ini
case_ "XX, 7.7 MB of mostly blank lines" "awk" 1.5 blank.ini blank.orig keep \
  -- "$q" blank.ini XX -- sh xx.sh blank.ini
case_ "ZE, 20,000 sections, 21 MB" "10,000" 1.1 big.ini big.orig,many.orig - \
  -- "$q" many.ini ZE "[S10000]" "key007=?" "key007=new" -- "$q" big.ini "${ze[@]}"
if command -v strace >/dev/null; then
  cp big.orig big.ini
  strace -f -e trace=read,pread64 -o reads.log "$q" big.ini ZL "????" "key0#5=?" >/dev/null 2>&1
  fd_bytes=$(awk -F'= ' '/pread64\(|read\(/ { s += $NF } END { print s + 0 }' reads.log)
  echo "ZL ???? key0#5=? on $(stat -c %s big.orig) bytes: $fd_bytes bytes read by read and pread64 in all (the file, its line index, the program's own files)"
fi
if [ -x /usr/bin/time ]; then
  cp big.orig big.ini
  /usr/bin/time -f %M -o rss "$q" big.ini "${ze[@]}" >/dev/null
  echo "ZE, 21 MB: peak memory $(cat rss) KiB"
fi
