# Bash completion for vel2lis and vel2lis-batch: vel2lis-batch's options
# and their values, and the names of the files both programs convert
# (calculator texts and groups, in either case, and folders to reach them).
# Installed as completions/vel2lis and completions/vel2lis-batch.

# Adds to COMPREPLY the folders and files whose names start with $1: with $2
# "calculator" the calculator files (or, when there is none, any file but a
# .TXT, which both programs refuse), otherwise any file.
_vel2lis_files() {
  local word=$1 kind=$2 extglob IFS=$'\n' found
  extglob=$(shopt -p extglob)
  shopt -s extglob
  compopt -o filenames 2>/dev/null
  if [[ $kind == calculator ]]; then
    found=($(compgen -f -X '!*.@(89[tTgG]|9[xX][tTgG]|[vV]2[gG])' -- "$word"))
    # A bare text has no extension of its own: any file once none matches.
    ((${#found[@]})) || found=($(compgen -f -X '*.@(txt|TXT)' -- "$word"))
    COMPREPLY+=($(compgen -d -- "$word") "${found[@]}")
  else
    COMPREPLY+=($(compgen -f -- "$word"))
  fi
  eval "$extglob"
  # Folders can come twice (as folders and as names that match).
  COMPREPLY=($(printf '%s\n' "${COMPREPLY[@]}" | sort -u))
}

_vel2lis() {
  local word=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)) && [[ $word == -* ]]; then
    COMPREPLY=($(compgen -W '--help -h --version' -- "$word"))
  elif ((COMP_CWORD == 1)); then
    _vel2lis_files "$word" calculator
  fi
}

_vel2lis_batch() {
  local word=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
  # Bash splits --log=FILE at the "=": the option is then the word before it.
  if [[ $previous == = ]] && ((COMP_CWORD >= 2)); then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $word == = ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 1]} word=
  fi
  local options='--output-dir --output --recursive --date --log --log-utf8 --name --keep-partial --list --lf
    --jobs --no-progress --quiet --verbose --help --version -o -O -r -j -q -v -h'
  COMPREPLY=()
  case $previous in
    -o | --output-dir)
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$word"))
      return
      ;;
    --log | --log-utf8 | -O | --output) _vel2lis_files "$word" any; return ;;
    --date | --name | -j | --jobs) return ;;
  esac
  if [[ $word == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$word"))
  else
    _vel2lis_files "$word" calculator
  fi
}

complete -F _vel2lis vel2lis
complete -F _vel2lis_batch vel2lis-batch
