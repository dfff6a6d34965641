#!/usr/bin/env bash
# The manual pages: groff finds nothing to warn about, every command and
# option of the help screen has an entry, and the German messages the manual
# quotes are the ones the program prints, each under the exit status it gives.
# Usage: manual_test.sh PAGE-DIRECTORY QUENDAL: the pages as written (man/)
# or as installed (share/man/man1, compressed there).
set -uo pipefail
page_dir=$1 quendal=$(command -v "$2") || { echo "FAIL: no program $2"; exit 1; }
[[ $quendal == /* ]] || quendal=$PWD/$quendal

if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed (Debian package groff-base)"
  exit 77
fi

pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
for name in quendal.1 quendal-env.1; do
  if [[ -f $page_dir/$name ]]; then
    cp "$page_dir/$name" "$pages/$name"
  elif [[ -f $page_dir/$name.gz ]]; then
    gzip -dc "$page_dir/$name.gz" >"$pages/$name"
  else
    echo "FAIL: no $name in $page_dir"
    exit 1
  fi
done
page=$pages/quendal.1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for p in "$page" "$pages/quendal-env.1"; do
  warnings=$(groff -man -ww -z "$p" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about ${p##*/}: $warnings"
done

# The page as a reader sees it in UTF-8: no line breaks, no hyphenation, no
# bold or underline.
rendered=$(groff -man -Tutf8 -P-cbou -rLL=5000n "$page" 2>/dev/null)
[[ $rendered == *"COMMANDS"* ]] || fail "the manual does not render"

# The words of every .TP tag of the source, with the fonts taken off and the
# arguments of an alternating-font macro joined as groff joins them.
tag_words() {
  local line next=0 macro rest arg joined
  while IFS= read -r line; do
    if [[ $next == 1 ]]; then
      next=0
      macro=${line%% *} rest=${line#* }
      local -a args=()
      while [[ -n $rest ]]; do
        rest=${rest#"${rest%%[! ]*}"}
        if [[ $rest == \"* ]]; then
          rest=${rest#\"}; arg=${rest%%\"*}; rest=${rest#*\"}
        else
          arg=${rest%% *}; [[ $rest == *' '* ]] && rest=${rest#* } || rest=''
        fi
        [[ -n $arg ]] && args+=("$arg")
      done
      case $macro in
        .BI|.BR|.IB|.IR|.RB|.RI) joined=$(printf '%s' "${args[@]}") ;;
        .B|.I) joined="${args[*]}" ;;
        *) joined=$line ;;
      esac
      joined=${joined//\\f[BIRP]/}
      joined=${joined//\\-/-}
      joined=${joined//\\(:U/Ü}
      joined=${joined//[(),]/ }
      printf '%s\n' $joined
    fi
    [[ $line == .TP ]] && next=1
  done <"$page"
}
mapfile -t tags < <(tag_words)
has_tag() {
  local name=$1 placeholder=$2 w
  for w in "${tags[@]}"; do
    [[ $w == "$name" ]] && return 0
    [[ $placeholder == 1 && $w == "$name"[a-z[]* ]] && return 0
  done
  return 1
}

# Commands and options as the help screen names them.
help=$(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$quendal" '?' </dev/null 2>&1)
commands=() options=()
section=none
while IFS= read -r line; do
  [[ $line == Kommandos:* ]] && section=commands && line=${line#Kommandos:}
  [[ $line == Optionen* ]] && section=options && line=${line#*:}
  [[ $line == *Haftung* ]] && section=none
  read -r word next _ <<<"$line"
  [[ -z ${word-} ]] && continue
  if [[ $section == commands && $word =~ ^([A-Z][A-Z0-9]{1,2})=?$ ]]; then
    commands+=("${BASH_REMATCH[1]}")
  elif [[ $section == options && $word == /* ]]; then
    # "/SHELL= = ..." keeps its "="; in "/Q+= ..." the "=" opens the text.
    [[ $word == *= && ${next-} != '=' ]] && word=${word%=}
    word=${word%%\[*}
    word=${word%%[a-z]*}
    options+=("$word")
  fi
done <<<"$help"
[[ ${#commands[@]} -ge 30 && ${#options[@]} -ge 15 ]] \
  || fail "read only ${#commands[@]} commands and ${#options[@]} options from the help screen"
for c in "${commands[@]}"; do has_tag "$c" 0 || fail "command $c has no entry"; done
for o in "${options[@]}"; do has_tag "$o" 1 || fail "option $o has no entry"; done

# The syntax lines of a call without words, each as the manual shows it.
syntax=$(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$quendal" </dev/null 2>&1 | sed -n '/^Syntax:/,$p')
mapfile -t syntax_lines <<<"$syntax"
[[ ${#syntax_lines[@]} -ge 2 ]] || fail "a call without words prints no syntax lines: $syntax"
trimmed_page=$(sed 's/^ *//' <<<"$rendered")
for line in "${syntax_lines[@]}"; do
  line=${line#"${line%%[! ]*}"}
  grep -qxF -- "$line" <<<"$trimmed_page" || fail "the manual does not show the syntax line '$line'"
done
count_words=(zero one two three four five six)
[[ $rendered == *"prints ${count_words[${#syntax_lines[@]}]:-?} syntax lines"* ]] \
  || fail "the manual does not say that ${#syntax_lines[@]} syntax lines are printed"

# The viewer keys: the help screen's key line is quoted, and every key it
# names has an entry under Viewer.
key_line=$(grep -m1 'Suchen:' <<<"$help" | sed 's/^ *//; s/ *$//')
[[ -n $key_line ]] || fail "the help screen has no key line"
[[ $rendered == *"\"$key_line\""* ]] || fail "the manual does not quote the help's key line '$key_line'"
viewer_tags=$(awk '/^\.SS Viewer$/ {on = 1; next} /^\.S[SH] / {on = 0} on && next_tag {print; next_tag = 0}
                   on && /^\.TP$/ {next_tag = 1}' "$page" | sed 's/^\.[BIR]* //; s/"//g; s/,/ /g')
viewer_keys=()
for word in ${key_line//,/ }; do
  [[ $word == *: || $word == oder || $word == und ]] || viewer_keys+=("$word")
done
[[ ${#viewer_keys[@]} -ge 2 ]] || fail "read only ${#viewer_keys[@]} keys from '$key_line'"
for key in "${viewer_keys[@]}"; do
  grep -qw -- "$key" <<<"$viewer_tags" || [[ $key == / && $viewer_tags == *'/ '* ]] \
    || fail "viewer key $key has no entry under Viewer"
done

# The exit status entries: status -> its text.
declare -A status_text
in_exit=0
while IFS= read -r line; do
  [[ $line == 'EXIT STATUS' ]] && in_exit=1 && continue
  [[ $in_exit == 1 && $line =~ ^[A-Z] ]] && break
  [[ $in_exit == 1 && $line =~ ^\ +([0-9]+)\ +(.*)$ ]] && status_text[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done <<<"$rendered"
[[ ${#status_text[@]} -ge 15 ]] || fail "read only ${#status_text[@]} exit status entries"

# message STATUS PRINTED QUOTED [VAR=value ...] -- ARGS: runs the program on a
# small fixture; PRINTED must be in its output (log and error file included)
# and QUOTED in the manual; unless STATUS is "-", the run must exit with STATUS
# and the manual name QUOTED under that status.
message() {
  local status=$1 printed=$2 quoted=$3
  shift 3
  local -a vars=()
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  local dir
  dir=$(mktemp -d)
  printf '[a]\r\nx=1\r\n\r\n[c]\r\ny=2\r\n' >"$dir/a.ini"
  cp "$dir/a.ini" "$dir/ro.ini" && chmod 444 "$dir/ro.ini"
  mkfifo "$dir/fifo.ini"
  : >"$dir/t.txt"
  printf 'a.ini ZA [a] z=1 /N\r\n' >"$dir/n.txt"
  local out code
  out=$(cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$dir" LANG=C.UTF-8 "${vars[@]}" "$quendal" "$@" </dev/null 2>&1)
  code=$?
  out+=$(cat "$dir/QUENDAL.LOG" "$dir/QUENDAL.ERR" 2>/dev/null)
  rm -rf "$dir"
  [[ $out == *"$printed"* ]] || fail "quendal $* does not print '$printed':"$'\n'"$out"
  [[ $rendered == *"\"$quoted\""* ]] || fail "the manual does not quote \"$quoted\""
  if [[ $status != - ]]; then
    [[ $code == "$status" ]] || fail "quendal $* exits with $code, not $status"
    [[ ${status_text[$status]-} == *"\"$quoted\""* ]] || fail "exit status $status does not name \"$quoted\""
  fi
}

message 12 'Fehler: Datei: NOFILE.INI nicht gefunden.' 'Datei: NAME nicht gefunden.' -- nofile.ini ZA '[a]' x=1
message 13 'Fehler: Datei: fifo.ini ist keine reguläre Datei.' 'Datei: name ist keine reguläre Datei.' -- fifo.ini ZA '[a]' x=1
message 21 'Fehler: Datei: NOFILE.TXT nicht gefunden.' 'Datei: NAME nicht gefunden.' -- a.ini BA @nofile.txt
message 11 'Fehler: Datei: ro.ini ist Schreibgeschützt.' 'Datei: name ist Schreibgeschützt.' -- ro.ini ZA '[a]' x=1
message 99 'Kein gültiges Kommando angegeben "QQ"' 'Kein gültiges Kommando angegeben' -- a.ini QQ
message 40 'Fehler: Abschnitt: [a] ist bereits vorhanden.' 'Abschnitt: name ist bereits vorhanden.' -- a.ini AA '[a]'
message 41 'Fehler: Abschnitt: [b] ist nicht vorhanden.' 'Abschnitt: name ist nicht vorhanden.' -- a.ini ZA '[b]' x=1
message 42 'Fehler: Zeile: q=1 unter Abschnitt [a] nicht gefunden.' 'Zeile: ... nicht gefunden.' -- a.ini ZL '[a]' q=1
message 42 'Fehler: Keine Zeilen (q=?) unter Abschnitt [a] gefunden.' 'Keine Zeilen (...) unter Abschnitt ... gefunden.' -- a.ini ZX '[a]' 'q=?' @o.txt
message 41 'Fehler: Abschnitt: [b] ist nicht vorhanden.' 'Abschnitt: name ist nicht vorhanden.' -- a.ini ZWN '[b]' '?' x q
message 43 'Fehler: Abschnittsname muß eindeutig sein. ([?])' 'Abschnittsname muß eindeutig sein.' -- a.ini ZA '[?]' x=1
message 44 'Fehler: Abschnittsname ungültig: core' 'Abschnittsname ungültig: name' -- a.ini ZA core port=2 /F
message 22 'Fehler: Datei: t.txt existiert bereits.' 'Datei: name existiert bereits.' -- a.ini ZX '[a]' '?' @t.txt
message 20 'Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLOCK)' 'Keine Dateizuweisung mit @DATEINAME erfolgt.' -- a.ini BA block
message 3 'Warnung: TEMP-Verzeichnis /nonexistent ist nicht vorhanden !' 'Warnung: TEMP-Verzeichnis ... ist nicht vorhanden !' TEMP=/nonexistent -- a.ini XX
message 3 '*** Programm Abbruch ***' '*** Programm Abbruch ***' TEMP=/nonexistent -- a.ini XX
message - '*** Fehlerhafte Jokernotierung ***' '*** Fehlerhafte Jokernotierung ***' -- a.ini ZL '[a]' '?a?b?c?'
message - 'Warnung: Enviroment Variable NOPE nicht gefunden !' 'Warnung: Enviroment Variable NAME nicht gefunden !' -- a.ini ZA '[a]' '%NOPE%'
message 99 'Fehler: Option /N gilt nur in der Aufrufzeile: Zeile nicht ausgeführt.' \
  'Option /N gilt nur in der Aufrufzeile: Zeile nicht ausgeführt.' -- /Bn.txt
message 99 'Kein Platz mehr im Enviroment !' 'Kein Platz mehr im Enviroment !' QUENDAL_ENVSIZE=3 -- a.ini ZXE '[a]' 'x=?'
message - 'Sicherheitskopie A.BAK erstellt.' 'Sicherheitskopie NAME.BAK erstellt.' -- a.ini ZA '[a]' z=1 /S
message - 'Logfile erstellt' 'Logfile erstellt' -- a.ini ZA '[a]' z=1 /L
message - 'Achtung: Es sind Fehler aufgetreten, siehe Details in Datei : QUENDAL.ERR' \
  'Achtung: Es sind Fehler aufgetreten, siehe Details in Datei : QUENDAL.ERR' -- a.ini ZA '[b]' z=1 /Q
message - 'Bitte beliebige Taste drücken.' 'Bitte beliebige Taste drücken.' -- /DELAY=0
message - '*** Programm Ende ***' '*** Programm Ende ***' -- a.ini ZA '[a]' z=1

if [[ $failures -gt 0 ]]; then
  echo "$failures manual check(s) failed"
  exit 1
fi
echo "manual: ${#syntax_lines[@]} syntax lines, ${#viewer_keys[@]} viewer keys, ${#commands[@]} commands, ${#options[@]} options, ${#status_text[@]} exit statuses checked"
