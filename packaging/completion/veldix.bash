# bash completion for veldix and veldix-show                -*- shell-script -*-
#
# Installed under both names in bash-completion's folder, which loads it the
# first time either program is completed; or source it from ~/.bashrc.
#
# veldix-show's options and what their values are come from its --help, so
# an option is completed as soon as the help lists it: a value named LIST,
# INDEX or FILE completes file names, DIR folders. A selector completes to
# the selectors of the index that a lookup with the same -l and -i would
# read (veldix-show --topics --brief); a REG=VALUE after it to the further
# registers of the topics under that selector. Nothing typed is ever run
# or evaluated: values are only unquoted.

# The words as typed: bash splits "--list=x" and "BX=4E45" at "=" (see
# COMP_WORDBREAKS); pieces with no blank between them are joined again.
# Sets _veldix_words and _veldix_cword.
_veldix_join_words() {
  local rest=$COMP_LINE word i glued
  _veldix_words=()
  _veldix_cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    word=${COMP_WORDS[i]}
    glued=1
    if [[ $rest == [[:space:]]* || $i -eq 0 ]]; then
      glued=0
      rest=${rest#"${rest%%[![:space:]]*}"}
    fi
    rest=${rest:${#word}}
    if ((glued)); then
      _veldix_words[-1]+=$word
    else
      _veldix_words+=("$word")
    fi
    ((i == COMP_CWORD)) && _veldix_cword=$((${#_veldix_words[@]} - 1))
  done
}

# A value as the program will get it: quotes removed, a leading ~/ made
# $HOME. Sets _veldix_value.
_veldix_unquote() {
  local v=$1
  if [[ $v == \'*\' || $v == \"*\" ]]; then
    v=${v:1:${#v}-2}
  elif [[ $v == \'* || $v == \"* ]]; then
    v=${v:1}
  fi
  [[ $v == "~/"* ]] && v=$HOME/${v:2}
  _veldix_value=$v
}

# veldix-show's options from its --help: _veldix_kind[OPTION] is "" for a
# flag, else what its value is (file, dir or other). Long ones are also in
# _veldix_long, short ones in _veldix_short.
_veldix_read_help() {
  local line short long meta kind
  declare -gA _veldix_kind=()
  _veldix_long=() _veldix_short=()
  while IFS= read -r line; do
    [[ $line =~ ^\ {2,6}(-([A-Za-z0-9]),\ +)?(--[a-z][a-z0-9-]*)(=([A-Z]+))? ]] || continue
    short=${BASH_REMATCH[2]:+-${BASH_REMATCH[2]}}
    long=${BASH_REMATCH[3]}
    meta=${BASH_REMATCH[5]}
    case $meta in
      '') kind= ;;
      LIST | INDEX | FILE) kind=file ;;
      DIR) kind=dir ;;
      *) kind=other ;;
    esac
    _veldix_kind[$long]=$kind
    _veldix_long+=("$long")
    if [[ $short ]]; then
      _veldix_kind[$short]=$kind
      _veldix_short+=("$short")
    fi
  done < <("$1" --help 2>/dev/null </dev/null)
}

# A long option as getopt reads it: an abbreviation that only one option
# starts with stands for that option. Sets _veldix_name.
_veldix_long_name() {
  local name found=
  _veldix_name=$1
  [[ -n ${_veldix_kind[$1]+set} ]] && return
  for name in "${_veldix_long[@]}"; do
    [[ $name == "$1"* ]] || continue
    [[ $found ]] && return
    found=$name
  done
  [[ $found ]] && _veldix_name=$found
  return 0
}

# Completes the value of an option of kind $1 from the text $2, each reply
# prefixed with $3.
_veldix_value_of() {
  local kind=$1 text=$2 prefix=$3 item
  local -a found=()
  case $kind in
    file) mapfile -t found < <(compgen -f -- "$text") ;;
    dir) mapfile -t found < <(compgen -d -- "$text") ;;
    *) return ;;
  esac
  compopt -o filenames 2>/dev/null
  for item in "${found[@]}"; do COMPREPLY+=("$prefix$item"); done
}

# The selector words (or their REG=VALUE parts) of the index, for the
# selector word $2 (the first when $3 is empty, else a further one after
# the first selector $3); the -l and -i values are in _veldix_files.
# Readline drops the duplicates.
_veldix_selectors() {
  local prog=$1 cur=${2^^} first=${3^^} line field head text
  local -a lines fields
  # What readline replaces is the text after the word's last "=" or ":".
  head=${cur%"${cur##*[=:]}"}
  # Read whole, then split at line ends alone (no globbing): bash reads a
  # pipe a byte at a time, which is slow for a large index.
  text=$("$prog" --topics --brief "${_veldix_files[@]}" 2>/dev/null </dev/null)
  local - IFS=$'\n'
  set -f
  lines=($text)
  if [[ -z $first ]]; then
    if [[ -z $cur ]]; then
      COMPREPLY=("${lines[@]%% *}")
      return
    fi
    for line in "${lines[@]}"; do
      [[ $line == "$cur"* ]] && COMPREPLY+=("${line%% *}")
    done
    return
  fi
  IFS=' '
  for line in "${lines[@]}"; do
    [[ $line == "$first "* ]] || continue
    read -ra fields <<<"${line#* }"
    for field in "${fields[@]}"; do
      [[ $field == "$cur"* ]] && COMPREPLY+=("${field:${#head}}")
    done
  done
}

_veldix_show() {
  local prog=${COMP_WORDS[0]} cur word next i j kind name
  local -a positional=()
  COMPREPLY=()
  _veldix_join_words
  cur=${_veldix_words[_veldix_cword]}
  _veldix_unquote "$prog"
  prog=$_veldix_value
  _veldix_read_help "$prog"
  _veldix_files=()

  # The words before the cursor: options, their values, the selector's words.
  local options_end=0 wanted=
  for ((i = 1; i < _veldix_cword; i++)); do
    word=${_veldix_words[i]}
    if ((options_end)) || [[ $word != -?* ]]; then
      positional+=("$word")
      continue
    fi
    if [[ $word == -- ]]; then
      options_end=1
      continue
    fi
    if [[ $word == --* ]]; then
      _veldix_long_name "${word%%=*}"
      name=$_veldix_name
      kind=${_veldix_kind[$name]-}
      if [[ $kind && $word != *=* ]]; then
        ((i++))
        if ((i == _veldix_cword)); then
          wanted=$kind
          break
        fi
        _veldix_unquote "${_veldix_words[i]}"
        word=$name=$_veldix_value
      fi
      case $name in
        --list | --index) _veldix_unquote "${word#*=}" && _veldix_files+=("$name=$_veldix_value") ;;
      esac
      continue
    fi
    # A bundle of short options; one that takes a value takes the rest.
    for ((j = 1; j < ${#word}; j++)); do
      name=-${word:j:1}
      kind=${_veldix_kind[$name]-}
      [[ $kind ]] || continue
      next=${word:j+1}
      if [[ -z $next ]]; then
        ((i++))
        if ((i == _veldix_cword)); then
          wanted=$kind
          break 2
        fi
        next=${_veldix_words[i]}
      fi
      _veldix_unquote "$next"
      [[ $name == -[li] ]] && _veldix_files+=("$name" "$_veldix_value")
      break
    done
  done

  if [[ $wanted ]]; then
    _veldix_unquote "$cur"
    _veldix_value_of "$wanted" "$_veldix_value" ""
    return
  fi
  if ((!options_end)) && [[ $cur == --*=* ]]; then
    _veldix_long_name "${cur%%=*}"
    _veldix_unquote "${cur#*=}"
    _veldix_value_of "${_veldix_kind[$_veldix_name]-}" "$_veldix_value" ""
    return
  fi
  if ((!options_end)) && [[ $cur == -[!-]* ]]; then
    # A short option with its value in the same word: -lFILE.
    name=${cur:0:2}
    kind=${_veldix_kind[$name]-}
    if [[ $kind && ${#cur} -gt 2 ]]; then
      _veldix_unquote "${cur:2}"
      _veldix_value_of "$kind" "$_veldix_value" "$name"
      return
    fi
  fi
  if ((!options_end)) && [[ $cur == -* ]]; then
    for name in "${_veldix_long[@]}" "${_veldix_short[@]}"; do
      [[ $cur == --* && $name != --* ]] && continue
      [[ ${_veldix_kind[$name]} && $name == --* ]] && name+==
      [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
    done
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  _veldix_selectors "$prog" "$cur" "${positional[0]-}"
}

# veldix takes one list name, or --help, -h or --version alone.
_veldix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  ((COMP_CWORD == 1)) || return
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-h --help --version' -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _veldix veldix
complete -F _veldix_show veldix-show
