#!/usr/bin/env bash
# Bash completion: each case is a line typed up to the cursor and the words
# the shell splits it into, with the replies the completion must give.
# Usage: completion_test.sh COMPLETION-FILE
set -uo pipefail
completion=$(realpath "$1")
source "$completion" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Headers the program reads and lines it does not: a byte-order mark, CR LF,
# blanks around a header, a tab in front of "[", a value holding "[".
printf '\xEF\xBB\xBF[windows]\r\nload=\r\n  [MS Word 2.0]  \r\n\t[tab]\r\nx=[no]\r\n[A$B]\r\n[Desktop]\r\n' >app.ini
printf 'Link Support\n  Buffers 4\n;comment\nProtocol IPX\n' >net.cfg
touch out.txt job.txt 'my file.txt' 'a~b#c'
mkdir sub 'blank dir'
touch 'blank dir/x.ini'
# "~" and "$HOME" lead to this directory.
export HOME=$work SPACED="$work/blank dir"

failures=0
# check LINE WORDS EXPECTED [POINT CWORD]: WORDS is how the shell splits the
# line (it also breaks at "=" and "@"), EXPECTED the replies, one per line, in order;
# the cursor stands at the end unless POINT and the index CWORD of its word
# are given.
check() {
  local line=$1 expected=$3
  local -a COMP_WORDS
  read -r -a COMP_WORDS <<<"$2"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_LINE=$line COMP_POINT=${4:-${#line}} COMP_CWORD=${5:-$((${#COMP_WORDS[@]} - 1))}
  COMPREPLY=()
  _quendal
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}")
  [[ ${#COMPREPLY[@]} -eq 0 ]] && got=''
  if [[ $got != "$expected" ]]; then
    printf 'FAIL: [%s]\n  expected: %s\n  got:      %s\n' "$line" "${expected//$'\n'/ }" "${got//$'\n'/ }"
    failures=$((failures + 1))
  fi
}

z_commands=$'ZA\nZL\nZE\nZGG\nZGR\nZKK\nZKL\nZGI\nZIG\nZKI\nZIK\nZGK\nZKG\nZW\nZWX\nZWN\nZX\nZXE\nZSL\nZSE'
sections=$'[windows]\n"[MS Word 2.0]"\n\'[A$B]\'\n[Desktop]\n"????"'

check 'quendal app.ini z'            'quendal app.ini z'            "$z_commands"
check 'quendal app.ini zx'           'quendal app.ini zx'           $'ZX\nZXE'
check 'quendal app.ini ZA '          'quendal app.ini ZA'           "$sections"
check 'quendal app.ini ze [d'        'quendal app.ini ze [d'        '[Desktop]'
check 'quendal app.ini ZA "[ms'      'quendal app.ini ZA "[ms'      '"[MS Word 2.0]"'
check 'quendal app.ini AU [w'        'quendal app.ini AU [w'        '[windows]'
check 'quendal net.cfg ZL  /NETCFG'  'quendal net.cfg ZL  /NETCFG'  $'"Link Support"\n"Protocol IPX"\n"????"' 19 3
check 'quendal net.cfg ZL '          'quendal net.cfg ZL'           '"????"'
check 'quendal app.ini BA '          'quendal app.ini BA'           ''
check 'quendal app.ini VI '          'quendal app.ini VI'           ''
check 'quendal @list.txt ZA '        'quendal @ list.txt ZA'        ''
check 'quendal missing.ini ZA '      'quendal missing.ini ZA'       ''
check 'quendal app.ini AX [a] @o'    'quendal app.ini AX [a] @ o'   '@out.txt'
check 'quendal app.ini AX [a] @s'    'quendal app.ini AX [a] @ s'   '@sub/'
check 'quendal app.ini AX [a] @my'   'quendal app.ini AX [a] @ my'  '@"my file.txt"'
check 'quendal app.ini ZX [a] k=? @o' 'quendal app.ini ZX [a] k = ? @ o' '@out.txt'
check 'quendal app.ini ZE [a] k=va'  'quendal app.ini ZE [a] k = va' ''
check 'quendal @o'                   'quendal @ o'                  '@out.txt'
check 'quendal /Bj'                  'quendal /Bj'                  '/Bjob.txt'
check 'quendal app.ini ZA [a] x /lo' 'quendal app.ini ZA [a] x /lo' '/lout.txt'
check 'quendal /e'                   'quendal /e'                   '/ECHO='
check 'quendal app.ini ZA [a] x /n'  'quendal app.ini ZA [a] x /n'  $'/N\n/NETCFG'
check 'quendal app.ini ZA [a] x /dI' 'quendal app.ini ZA [a] x /dI' '/DIFF'
check 'quendal app.ini ZA [a] x /q'  'quendal app.ini ZA [a] x /q'  $'/Q\n/Q+'
check 'quendal app.ini ZX [a] x /ü'  'quendal app.ini ZX [a] x /ü'  '/Ü'
check 'quendal app.ini ZX [a] x /e'  'quendal app.ini ZX [a] x /e'  ''
check 'quendal j'                    'quendal j'                    'job.txt'
check 'quendal a~'                   'quendal a~'                   'a~b#c'
check 'quendal --'                   'quendal --'                   $'--help\n--version'
check 'quendal --v'                  'quendal --v'                  '--version'
# A "~" or "$VAR" in front stays for the shell to expand; behind "@" the shell
# expands no "~", so the home directory is written out.
check 'quendal ~/ap'                 'quendal ~/ap'                 '~/app.ini'
check 'quendal ~/my'                 'quendal ~/my'                 '~/"my file.txt"'
check 'quendal ~/su'                 'quendal ~/su'                 '~/sub/'
check 'quendal $HOME/ap'             'quendal $HOME/ap'             '$HOME/app.ini'
check 'quendal ${HOME}/my'           'quendal ${HOME}/my'           '${HOME}/"my file.txt"'
check 'quendal $SPACED/x'            'quendal $SPACED/x'            '"$SPACED"/x.ini'
check 'quendal $NOSUCHVAR/x'         'quendal $NOSUCHVAR/x'         ''
check 'quendal app.ini AB [a] @~/o'  'quendal app.ini AB [a] @ ~/o' "@$work/out.txt"
check 'quendal app.ini AB [a] @$HOME/o' 'quendal app.ini AB [a] @ $HOME/o' '@$HOME/out.txt'
check 'quendal /B~/j'                'quendal /B~/j'                "/B$work/job.txt"

# "~user": the user's own home directory, whatever it holds.
user=$(id -un) user_home=$(getent passwd "$(id -un)" | cut -d: -f6)
entry=$(cd "$user_home" 2>/dev/null && compgen -f -- '' | grep -m1 -E '^[A-Za-z0-9._-]+$')
if [[ -n $entry ]]; then
  line="quendal ~$user/$entry"
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=(quendal "~$user/$entry") COMP_CWORD=1 COMPREPLY=()
  _quendal
  want="~$user/$entry"
  [[ -d $user_home/$entry ]] && want+=/
  offered=" ${COMPREPLY[*]} "
  [[ $offered == *" $want "* && $offered != *" /"* ]] \
    || { echo "FAIL: [$line] offers:$offered"; failures=$((failures + 1)); }
fi

# After an INI file: every command the help screen names (and their second
# names), nothing else.
line='quendal app.ini '
COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=(quendal app.ini '') COMP_CWORD=2
_quendal
offered=" ${COMPREPLY[*]} "
for name in AA AU AK AL AB AX AGR AKL ZA ZL ZE ZGG ZGR ZKK ZKL ZGI ZIG ZKI ZIK ZGK ZKG \
            ZW ZWX ZWN ZX ZXE ZSL ZSE BA SE SX XX VI V1 V2; do
  [[ $offered == *" $name "* ]] || { echo "FAIL: command $name not offered"; failures=$((failures + 1)); }
done
[[ ${#COMPREPLY[@]} -eq 35 ]] || { echo "FAIL: ${#COMPREPLY[@]} replies after the INI file:$offered"; failures=$((failures + 1)); }

if [[ $failures -gt 0 ]]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: all cases passed"
