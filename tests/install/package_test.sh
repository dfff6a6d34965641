#!/usr/bin/env bash
# The Debian package as a user gets it: installed with dpkg -i, the program
# on PATH, its manual found by man, the shared C++ runtime linked, the
# package's own tests (autopkgtest where it is installed, else its test
# commands one by one), then purged with nothing left behind.
# Usage: package_test.sh DEB SOURCE-DIRECTORY (as root).
set -uo pipefail
deb=$(realpath "$1") source_dir=$(realpath "$2")

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
if dpkg -s quendal >/dev/null 2>&1; then
  echo "SKIP: quendal is installed on this machine already; the test would remove it"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
trap 'dpkg -P quendal >/dev/null 2>&1' EXIT

dpkg -i "$deb" >/dev/null || { echo "FAIL: dpkg -i $deb"; exit 1; }

[[ $(command -v quendal) == /usr/bin/quendal ]] || fail "quendal is not /usr/bin/quendal on PATH"
[[ $(command -v quendal-env) == /usr/bin/quendal-env ]] || fail "quendal-env is not on PATH"
[[ $(man -w quendal 2>/dev/null) == /usr/share/man/man1/quendal.1.gz ]] || fail "man finds no quendal(1)"
MANWIDTH=80 man quendal 2>/dev/null | grep -q 'edit INI-style configuration files' \
  || fail "man quendal shows no page"
readelf -d /usr/bin/quendal | grep -q 'NEEDED.*\[libstdc++\.so' \
  || fail "the packaged program does not link the shared C++ runtime"
for path in /usr/share/doc/quendal/QUENDAL.TXT /usr/share/doc/quendal/copyright \
            /usr/share/bash-completion/completions/quendal; do
  [[ -f $path ]] || fail "$path is not installed"
done

echo "== the package's own tests =="
if command -v autopkgtest >/dev/null; then
  # The installed package and the test dependencies the host has.
  autopkgtest --no-built-binaries "$source_dir" -- null >/tmp/quendal-autopkgtest.$$ 2>&1
  status=$?
  tail -n 6 /tmp/quendal-autopkgtest.$$
  # 2: at least one test was skipped, none failed.
  [[ $status -eq 0 || $status -eq 2 ]] || { cat /tmp/quendal-autopkgtest.$$; fail "autopkgtest exit status $status"; }
  rm -f /tmp/quendal-autopkgtest.$$
else
  echo "(autopkgtest is not installed: its test commands run one by one)"
  for name in $(sed -n 's/^Tests: *//p' "$source_dir/debian/tests/control"); do
    tmp=$(mktemp -d)
    (cd "$source_dir" && AUTOPKGTEST_TMP=$tmp "debian/tests/$name")
    status=$?
    rm -rf "$tmp"
    case $status in
      0) echo "$name: PASS" ;;
      77) echo "$name: SKIP" ;;
      *) fail "debian/tests/$name exit status $status" ;;
    esac
  done
fi

dpkg -P quendal >/dev/null || fail "dpkg -P quendal"
for path in /usr/bin/quendal /usr/share/man/man1/quendal.1.gz /usr/share/doc/quendal; do
  [[ -e $path ]] && fail "$path is left after dpkg -P"
done
trap - EXIT

if [[ $failures -gt 0 ]]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "package: installed, checked and purged $(basename "$deb")"
