#!/usr/bin/env bash
# Installs the build into a temporary prefix without root and runs the
# installed program and import helper on the installed example.
set -uo pipefail
cmake=$1 build_dir=$2

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install"; }

# Every installed file, and whether it must be executable.
while read -r kind path; do
  [[ -f $prefix/$path ]] || fail "$path not installed"
  if [[ $kind == exe ]]; then
    [[ -x $prefix/$path ]] || fail "$path not executable"
  elif [[ -x $prefix/$path ]]; then
    fail "$path is executable"
  fi
done <<'LIST'
exe  bin/quendal
exe  bin/quendal-env
data share/man/man1/quendal.1
data share/man/man1/quendal-env.1
data share/bash-completion/completions/quendal
data share/doc/quendal/README.md
data share/doc/quendal/QUENDAL.TXT
data share/doc/quendal/LICENSE
data share/doc/quendal/examples/WIN.INI
data share/quendal/ansible/ansible_collections/quendal/ini/galaxy.yml
data share/quendal/ansible/ansible_collections/quendal/ini/meta/runtime.yml
data share/quendal/ansible/ansible_collections/quendal/ini/plugins/modules/quendal.py
LIST

cd "$work" || exit 1
# The user guide the help screen names carries the licence word for word
# (blanks and line breaks aside) and has a chapter for every topic.
doc=$prefix/share/doc/quendal
squeeze() { tr -s ' \n' '  ' <"$1"; }
licence=$(sed -n '/^Copyright/,$p' "$doc/LICENSE" | tr -s ' \n' '  ')
[[ $(squeeze "$doc/QUENDAL.TXT") == *"$licence"* ]] || fail "QUENDAL.TXT does not hold the licence of LICENSE"
grep -qx 'Copyright (c) 2026 QUENDAL-Team' "$doc/LICENSE" || fail "LICENSE names no copyright holder"
for chapter in Aufruf Kommandos Optionen Platzhalter 'Steuerdateien und Listen' Exit-Status \
               'Dateien und Umgebung' Lizenzbestimmungen; do
  grep -Eq "^[0-9]+\. $chapter\$" "$doc/QUENDAL.TXT" || fail "QUENDAL.TXT has no chapter '$chapter'"
done
# The installed program, found along PATH as a user would call it, with the
# environment pinned.
run() { env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" LANG=C.UTF-8 "$@"; }

cp "$prefix/share/doc/quendal/examples/WIN.INI" WIN.INI
sed $'s/^TileWallpaper=0\r$/TileWallpaper=1\r/' WIN.INI >expected.ini
cmp -s WIN.INI expected.ini && fail "the example holds no TileWallpaper=0 line"
run quendal WIN.INI ZE '[Desktop]' 'TileWallpaper=?' TileWallpaper=1 >out.txt 2>&1 \
  || { cat out.txt; fail "ZE exit status $?"; }
cmp WIN.INI expected.ini || { diff expected.ini WIN.INI; fail "ZE changed more or less than one line"; }
grep -q 'Zeile: TileWallpaper=0 unter Abschnitt \[DESKTOP\] in TileWallpaper=1 geändert.' out.txt \
  || { cat out.txt; fail "ZE reported no change"; }

# A variable exported by ZXE reaches the calling shell through the helper.
run QUENDAL_ENV="$work/job.env" quendal WIN.INI ZXE '[intl]' 'iCountry=?' >out.txt 2>&1 \
  || { cat out.txt; fail "ZXE exit status $?"; }
imported=$(run QUENDAL_ENV="$work/job.env" sh -c 'eval "$(quendal-env)" && printf %s "$ICOUNTRY"')
[[ $imported == 49 ]] || fail "imported ICOUNTRY is '$imported', not 49"
imported=$(run QUENDAL_ENV="$work/job.env" sh -c 'eval "$(quendal-env --prefix SETUP_)" && printf %s "$SETUP_ICOUNTRY"')
[[ $imported == 49 ]] || fail "imported SETUP_ICOUNTRY is '$imported', not 49"

echo "install: installed into $prefix and ran the example"
