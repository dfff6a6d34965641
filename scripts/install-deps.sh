#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
# The fault tests make system calls fail through strace.
command -v strace >/dev/null || need+=(strace)
# The diff tests apply what the program prints with patch.
command -v patch >/dev/null || need+=(patch)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
# The manual test renders the pages.
command -v groff >/dev/null || need+=(groff-base)
# The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
command -v clang++ >/dev/null || need+=(clang)
if ! command -v clang++ >/dev/null ||
   [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
  need+=(libclang-rt-dev)
fi
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The Ansible module's test. Without it only that test is skipped, and says so.
if ! command -v ansible-playbook >/dev/null; then
  echo "Installing: ansible-core"
  [ ${#need[@]} -gt 0 ] || $SUDO apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ansible-core ||
    echo "install-deps: ansible-core could not be installed; the Ansible module test will be skipped"
fi
