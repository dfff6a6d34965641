# Bash completion for quendal: a file name, @list or pseudo-command first, then
# the commands, then the section names read from the INI file on the line.
# Self-contained: needs neither the bash-completion package nor awk.

_quendal_commands='AA AU AK AL AB AX AGR AKL BA ZA ZL ZE ZGG ZGR ZKK ZKL ZGI ZIG ZKI ZIK ZGK ZKG ZW ZWX ZWN ZX ZXE ZSL ZSE SE SX XX VI V1 V2'
_quendal_options='/A /B /D /DIFF /F /L /M /N /NETCFG /O /Q /Q+ /S /T /V /W /Ü'

# Splits the line up to the cursor as the shell will: blanks outside quotes end
# a word, quotes and backslashes are removed. COMP_WORDS cannot serve, since it
# also breaks at "=" and ":", which would shift the parameter positions.
# Sets _quendal_words (unquoted) and _quendal_raw (the last word as typed).
_quendal_split() {
  local line=$1 word='' raw='' quote='' c i
  _quendal_words=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      raw+=$c
      if [[ $c == "$quote" ]]; then quote=''; else word+=$c; fi
    elif [[ $c == [\"\'] ]]; then
      quote=$c; raw+=$c
    elif [[ $c == '\' && $((i + 1)) -lt ${#line} ]]; then
      ((i++)); word+=${line:i:1}; raw+=$c${line:i:1}
    elif [[ $c == [[:blank:]] ]]; then
      [[ -n $raw ]] && _quendal_words+=("$word")
      word='' raw=''
    else
      word+=$c; raw+=$c
    fi
  done
  _quendal_words+=("$word")
  _quendal_raw=$raw
}

# A word as the shell should see it: untouched when it holds nothing the shell
# would split or expand (brackets aside, and "~" or "#" past its start), else
# in double quotes, or in single quotes when it holds a character that double
# quotes do not protect.
_quendal_quote() {
  local s=$1
  if [[ $s != *[[:space:]\|\&\;\<\>\(\)\$\`\\\"\'\*\?\!]* && $s != [~#]* ]]; then
    printf '%s\n' "$s"
  elif [[ $s != *[\$\`\\\"\!]* ]]; then
    printf '"%s"\n' "$s"
  else
    printf "'%s'\n" "${s//\'/\'\\\'\'}"
  fi
}

# The section names of an INI file as the program reads them: a header is a
# line whose first character after leading blanks is "["; under /NETCFG every
# line that starts with anything but a blank, a tab or ";".
_quendal_sections() {
  local file=${1//\\//} netcfg=$2 line
  [[ $file == '~/'* ]] && file=$HOME/${file#'~/'}
  [[ -f $file && -r $file ]] || return
  local pattern=$'^(\xEF\xBB\xBF)? *\\['
  [[ $netcfg == 1 ]] && pattern=$'^(\xEF\xBB\xBF)?[^ \t;\r]'
  LC_ALL=C grep -a -E -- "$pattern" "$file" 2>/dev/null | while IFS= read -r line; do
    line=${line%$'\r'}
    line=${line#$'\xEF\xBB\xBF'}
    line=${line//$'\t'/ }
    line=${line#"${line%%[! ]*}"}
    line=${line%"${line##*[! ]}"}
    [[ -n $line ]] && printf '%s\n' "$line"
  done
  printf '%s\n' '????'
}

# Adds to COMPREPLY every candidate whose start matches the typed word,
# ignoring case as the program does, in its quoted form.
_quendal_offer() {
  local typed=${1,,} candidate
  shift
  for candidate; do
    [[ ${candidate,,} == "$typed"* ]] && COMPREPLY+=("$(_quendal_quote "$candidate")")
  done
}

# File names behind a fixed prefix such as "@" or "/B". A "~", "~user" or
# "$VAR" in front of the first "/" stays for the shell to expand, as its own
# file completion leaves it, and only the rest is quoted. Behind a prefix the
# shell expands no "~", so there the home directory itself is written.
_quendal_files() {
  local prefix=$1 stem=$2 lead='' home='' name path rest shown
  if [[ $stem =~ ^(~[A-Za-z0-9._-]*)/ ]]; then
    lead=${BASH_REMATCH[1]}
    if [[ $lead == '~' ]]; then
      home=$HOME
    else
      home=$(getent passwd "${lead#'~'}" 2>/dev/null | cut -d: -f6)
    fi
  elif [[ $stem =~ ^\$(\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*))/ ]]; then
    lead=${BASH_REMATCH[0]%/}
    name=${BASH_REMATCH[2]:-${BASH_REMATCH[3]}}
    home=${!name-}
  fi
  [[ -n $home ]] || lead=''
  if [[ -n $lead ]]; then
    # compgen expands no variable: it is given the directory itself.
    shown=$lead
    # A value with blanks or wildcards would split or expand: it keeps quotes.
    [[ $lead == '$'* && $home == *[[:space:]\*\?\[]* ]] && shown="\"$lead\""
    while IFS= read -r path; do
      rest=${path#"$home"/}
      [[ -d $path ]] && { path+=/; rest+=/; }
      if [[ -n $prefix && $lead == '~'* ]]; then
        COMPREPLY+=("$prefix$(_quendal_quote "$path")")
      else
        # The "/" stays unquoted, else the shell would not expand the lead.
        COMPREPLY+=("$prefix$shown/$(_quendal_quote "$rest")")
      fi
    done < <(compgen -f -- "$home/${stem#*/}")
  else
    while IFS= read -r name; do
      [[ -d $name ]] && name+=/
      COMPREPLY+=("$prefix$(_quendal_quote "$name")")
    done < <(compgen -f -- "$stem")
  fi
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
}

_quendal() {
  COMPREPLY=()
  _quendal_split "${COMP_LINE:0:COMP_POINT}"
  local -a words=("${_quendal_words[@]}")
  local n=$((${#words[@]} - 1)) cur=${words[-1]} raw=$_quendal_raw
  local command=${words[2]-} netcfg=0 w
  command=${command^^}
  # /NETCFG usually stands at the end of the line, behind the cursor.
  _quendal_split "$COMP_LINE"
  for w in "${_quendal_words[@]:1}"; do [[ ${w^^} == /NETCFG ]] && netcfg=1; done

  if [[ $cur == @* ]]; then
    _quendal_files @ "${cur#@}"
  elif [[ $cur == /[BbLl]?* && $cur != /[Bb][Ee][Ee][Pp]* ]]; then
    _quendal_files "${cur:0:2}" "${cur:2}"
  elif [[ $cur == /*/* && $n -eq 1 ]]; then
    _quendal_files '' "$cur"
  elif [[ $cur == /* ]]; then
    local -a options
    read -r -a options <<<"$_quendal_options"
    [[ $n -eq 1 ]] && options+=(/ECHO= /DELAY=)
    _quendal_offer "$cur" "${options[@]}"
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
  elif [[ $n -eq 1 && $cur == -* ]]; then
    _quendal_offer "$cur" --help --version
  elif [[ $n -eq 1 ]]; then
    _quendal_files '' "$cur"
    [[ -z $cur ]] && COMPREPLY+=(@)
  elif [[ $n -eq 2 ]]; then
    local -a commands
    read -r -a commands <<<"$_quendal_commands"
    _quendal_offer "$cur" "${commands[@]}"
  elif [[ $n -eq 3 && " BA XX VI V1 V2 " != *" $command "* && ${words[1]-} != *@* ]]; then
    local -a sections
    mapfile -t sections < <(_quendal_sections "${words[1]}" "$netcfg")
    _quendal_offer "${cur}" "${sections[@]}"
  fi

  # The shell replaces only its own last word, which begins behind the last
  # "=", ":" or "@" of the word typed, yet keeps an "@" or "$" in front of it
  # as part of it; take the rest of the lead off every reply.
  local own=${COMP_WORDS[COMP_CWORD]-} i
  if [[ -n $raw && $raw != "$own" && $raw == *"$own" ]]; then
    local lead=${raw%"$own"}
    [[ $lead == *[@\$] ]] && lead=${lead%?}
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$lead"}; done
  fi
}

complete -F _quendal quendal
