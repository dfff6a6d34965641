#!/bin/sh
# The import helper under its former name; see quendal-env.
exec "$(dirname "$0")/quendal-env" "$@"
