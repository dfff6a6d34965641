#!/usr/bin/env bash
# Builds the program and runs it on a copy of an example INI file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "$(nproc)" --target quendal
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/WIN.INI "$work/WIN.INI"
cd "$work"
q="$OLDPWD/build/release/quendal"
"$q" WIN.INI ZA "[Desktop]" "Wallpaper=(None)" /S
"$q" WIN.INI ZE "[Desktop]" "TileWallpaper=?" "TileWallpaper=1"
echo "---- WIN.INI afterwards ----"
cat WIN.INI
