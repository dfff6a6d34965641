#!/usr/bin/env bash
# Builds the Debian package from a clean clone of the committed tree and
# checks it with lintian. Not part of scripts/test.sh: it needs the packaging
# tools and takes a while. Usage: scripts/package.sh [OUTPUT-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/package}")

scripts/install-deps.sh
need=()
command -v dh >/dev/null || need+=(debhelper)
command -v lintian >/dev/null || need+=(lintian)
command -v groff >/dev/null || need+=(groff-base)
dpkg -s build-essential >/dev/null 2>&1 || need+=(build-essential)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/quendal"
(cd "$work/quendal" && dpkg-buildpackage -us -uc -b)

mkdir -p "$out"
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
deb=$(ls "$out"/quendal_*.deb | tail -n 1)
echo "== dpkg-deb -c $deb =="
dpkg-deb -c "$deb"
echo "== dpkg-deb -I $deb =="
dpkg-deb -I "$deb"
echo "== lintian =="
lintian --info --display-info "$deb" "$out"/quendal_*.changes
