#!/bin/sh
# Prints the variables that ZXE stored in the environment block file as sh
# commands, so that a calling sh or bash script takes them over with
#   eval "$(quendal-env.sh)"
# Every value is printed in single quotes, so none can ever run as code;
# names that are no sh names are left out.

file=${QUENDAL_ENV:-QUENDAL.ENV}
# "\" separates directories as "/" does.
case $file in
  *\\*) file=$(printf '%s\n' "$file" | tr '\\' '/') ;;
esac
# A missing file is an empty block.
[ -e "$file" ] || exit 0

# The block: NAME=value strings, each ended by a zero byte, closed by an
# empty string, at most QUENDAL_ENVSIZE bytes. A string the block does not
# close is no variable.
od -A n -v -t u1 <"$file" | LC_ALL=C awk -v sizetext="${QUENDAL_ENVSIZE-}" -v q="'" '
function emit(s,    eq, name, value, out, i, c) {
  eq = index(s, "=")
  if (eq < 2) return
  name = substr(s, 1, eq - 1)
  if (name !~ /^[A-Za-z_][A-Za-z0-9_]*$/) return
  value = substr(s, eq + 1)
  out = ""
  for (i = 1; i <= length(value); i++) {
    c = substr(value, i, 1)
    out = out (c == q ? q "\\" q q : c)
  }
  printf "export %s=%s%s%s\n", name, q, out, q
}
BEGIN {
  size = 4096
  if (sizetext ~ /^[0-9]+$/) {
    size = sizetext + 0
    if (size > 32768) size = 32768
    if (size == 0) size = 4096
  }
  count = 0
  s = ""
  closed = 0
}
{
  for (i = 1; i <= NF; i++) {
    if (count++ >= size) exit
    b = $i + 0
    if (b != 0) {
      s = s sprintf("%c", b)
    } else if (s == "") {
      closed = 1
      exit
    } else {
      emit(s)
      s = ""
    }
  }
}
END {
  # The file may end before the block does; the rest of the block is zero.
  if (!closed && s != "" && count < size) emit(s)
}
'
