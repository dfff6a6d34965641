#!/usr/bin/env bash
# Builds the Debian package from a clean clone of the committed tree and
# checks it with lintian, failing on any error or warning. Not part of
# scripts/test.sh: it needs the packaging tools and takes a while.
# DEB_BUILD_OPTIONS=nocheck leaves the tests out of the package build.
# Usage: scripts/package.sh [OUTPUT-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/package}")

scripts/install-deps.sh
need=()
command -v dh >/dev/null || need+=(debhelper)
command -v lintian >/dev/null || need+=(lintian)
command -v groff >/dev/null || need+=(groff-base)
dpkg -s build-essential >/dev/null 2>&1 || need+=(build-essential)
# What tests/install/package_test.sh needs to try the package.
command -v man >/dev/null || need+=(man-db)
command -v autopkgtest >/dev/null || need+=(autopkgtest)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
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
lintian --info --display-info --pedantic --fail-on error,warning "$deb" "$out"/quendal_*.changes
