#!/usr/bin/env bash
# Fails when an include points up the layers. A file in a layer folder, or in
# the matching tests/ folder, may include headers of its own layer and of the
# layers below it; tests/e2e includes only its own harness. The engine draws
# nothing itself: it reports through the message routes of run/, so engine/
# includes nothing of screen/.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform support screen textstore run engine ui driver)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for dir in "${layers[@]}" e2e; do
  for base in "$dir" "tests/$dir"; do
    [ -d "$base" ] || continue
    if [ "$dir" = e2e ]; then own=${#layers[@]}; else own=$(rank "$dir"); fi
    while IFS=: read -r file line text; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include "([^"/]+)\/.*/\1/' <<<"$text")
      if [ "$dir" = e2e ]; then
        [ "$target" = e2e ] && continue
        echo "$file:$line: e2e tests run the binary, not the layers: $text"
        status=1
        continue
      fi
      if [ "$base" = engine ] && [ "$target" = screen ]; then
        echo "$file:$line: engine draws through run/messages.h, not the screen: $text"
        status=1
        continue
      fi
      r=$(rank "$target")
      if [ "$r" -lt 0 ]; then
        echo "$file:$line: include of no layer: $text"
        status=1
      elif [ "$r" -gt "$own" ]; then
        echo "$file:$line: $dir includes upward into $target: $text"
        status=1
      fi
    done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include "[^"/]+/' "$base"/*.cpp "$base"/*.h 2>/dev/null || true)
  done
done
# A layer's namespace is its folder's name, so a qualified name of a layer
# above (`driver::Token`) is a call that goes up, whatever the includes say.
for i in "${!layers[@]}"; do
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    upper=${layers[$j]}
    for base in "${layers[$i]}" "tests/${layers[$i]}"; do
      [ -d "$base" ] || continue
      while IFS= read -r hit; do
        echo "$hit: ${layers[$i]} names the layer above it: $upper::"
        status=1
      done < <(grep -HnE "(^|[^[:alnum:]_:])$upper::" "$base"/*.cpp "$base"/*.h 2>/dev/null || true)
    done
  done
done
[ "$status" -eq 0 ] && echo "layers: no include points up, no name of a layer above"
exit "$status"
