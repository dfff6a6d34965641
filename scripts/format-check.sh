#!/usr/bin/env bash
# Shows how clang-format would lay out the C++ lines this branch changed
# since it left BASE (default main), and fails when it would change any.
# Lines nobody touched are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(git merge-base "${1:-main}" HEAD)
command -v git-clang-format >/dev/null || { echo "format-check: git-clang-format not installed (Debian package clang-format)"; exit 1; }
if ! out=$(git clang-format --diff --extensions cpp,h "$base" -- 2>&1); then
  printf '%s\n' "$out"
  exit 1
fi
case $out in
  ''|*'no modified files to format'*|*'clang-format did not modify any files'*) echo "format-check: changed lines as .clang-format lays them out" ;;
  *) printf '%s\n' "$out"; exit 1 ;;
esac
