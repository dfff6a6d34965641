#!/usr/bin/env bash
# The completion in an interactive bash on a terminal: the shell itself splits
# the line (also at "=") and inserts the reply, quotes included.
# Usage: completion_shell_test.sh COMPLETION-FILE, or --bash-completion to let
# the bash-completion package load the installed one, as a user's shell does.
set -uo pipefail
if [[ $1 == --bash-completion ]]; then
  loader=/usr/share/bash-completion/bash_completion
  if [[ ! -f $loader ]]; then
    echo "SKIP: bash-completion is not installed (Debian package bash-completion)"
    exit 77
  fi
  load="source $loader"
else
  load="source '$(realpath "$1")'"
fi

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed (Debian package tmux)"
  exit 77
fi

work=$(mktemp -d)
# The server's socket lives in the work directory and goes with it.
socket=$work/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '[windows]\r\n[MS Word 2.0]\r\n[Desktop]\r\n' >app.ini
touch out.txt 'my file.txt'
cat >rc <<RC
PS1='$ '
$load
RC
tmux -S "$socket" -f /dev/null new-session -d -x 150 -y 10 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME='$work' TERM=xterm LANG=C.UTF-8 bash --noprofile --rcfile '$work/rc' -i"

for ((i = 0; i < 50; i++)); do
  tmux -S "$socket" capture-pane -p | grep -q '^\$ ' && break
  sleep 0.1
done

failures=0
# Types LINE, a Tab and a "#" (which shows whether a blank was added), waits
# for the prompt line to read EXPECTED, then clears the line.
check() {
  local line=$1 expected=$2 screen i
  tmux -S "$socket" send-keys -l "$line"
  tmux -S "$socket" send-keys Tab
  tmux -S "$socket" send-keys -l '#'
  for ((i = 0; i < 50; i++)); do
    screen=$(tmux -S "$socket" capture-pane -p | grep '^\$ ' | tail -n 1)
    [[ $screen == "\$ $expected" ]] && break
    sleep 0.1
  done
  if [[ $screen != "\$ $expected" ]]; then
    printf 'FAIL: [%s]\n  expected: [$ %s]\n  got:      [%s]\n' "$line" "$expected" "$screen"
    failures=$((failures + 1))
  fi
  tmux -S "$socket" send-keys C-u
}

check 'quendal app.ini zx'              'quendal app.ini ZX#'
check 'quendal app.ini ZA [d'           'quendal app.ini ZA [Desktop] #'
check 'quendal app.ini ZA [MS'          'quendal app.ini ZA "[MS Word 2.0]" #'
check 'quendal app.ini ZA "[MS W'       'quendal app.ini ZA "[MS Word 2.0]" #'
check 'quendal app.ini ZX [w] k=? @o'   'quendal app.ini ZX [w] k=? @out.txt #'
check 'quendal app.ini ZX [w] k=? /ne'  'quendal app.ini ZX [w] k=? /NETCFG #'
check 'quendal /DEL'                    'quendal /DELAY=#'
check 'quendal app.ini AX [w] @o'       'quendal app.ini AX [w] @out.txt #'
check 'quendal @o'                      'quendal @out.txt #'
# HOME is the work directory: "~" and "$HOME" stay for the shell to expand.
check 'quendal ~/ap'                    'quendal ~/app.ini #'
check 'quendal ~/my'                    'quendal ~/"my file.txt" #'
check 'quendal $HOME/ap'                'quendal $HOME/app.ini #'
check 'quendal app.ini AB [w] @~/o'     "quendal app.ini AB [w] @$work/out.txt #"

if [[ $failures -gt 0 ]]; then
  echo "$failures shell completion case(s) failed"
  exit 1
fi
echo "completion in a shell: all cases passed"
