#!/usr/bin/env bash
# The bash completion of both programs, run in a real bash on real files:
# options, their values and the file names offered. $1: the built
# vel2lis-batch, whose --help every offered option is checked against.
set -euo pipefail
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
batch=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../completion/vel2lis.bash
source "$source_dir/completion/vel2lis.bash"

# What bash offers for the command line given word by word, the last word
# being the one completed: one name a line, sorted.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMPREPLY=()
  case $1 in
    vel2lis) _vel2lis ;;
    vel2lis-batch) _vel2lis_batch ;;
  esac
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {  # expected (names joined by spaces), then the command line
  local expected=$1 got
  shift
  got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$*' offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

cd "$work"
mkdir books out
touch LIVRE.89T lib.89g notes.9xt group.V2G prog.89p BOOK.TXT plain.md books/A.89T
expect '--list' vel2lis-batch --li
expect '--log --log-utf8' vel2lis-batch --lo
expect '--keep-partial' vel2lis-batch --k
expect '--date --help --jobs --keep-partial --lf --list --log --log-utf8 --name --no-progress --output --output-dir --quiet --recursive --verbose --version -O -h -j -o -q -r -v' vel2lis-batch -
expect '--output --output-dir' vel2lis-batch --outp
expect 'BOOK.TXT LIVRE.89T books group.V2G lib.89g notes.9xt out plain.md prog.89p' vel2lis-batch -O ''
expect 'BOOK.TXT LIVRE.89T books group.V2G lib.89g notes.9xt out plain.md prog.89p' vel2lis-batch --log ''
expect 'BOOK.TXT LIVRE.89T books group.V2G lib.89g notes.9xt out plain.md prog.89p' vel2lis-batch --log = ''
expect 'books out' vel2lis-batch -o ''
expect 'out' vel2lis-batch --output-dir = o
expect '' vel2lis-batch --date ''
expect '' vel2lis-batch -j ''
expect 'LIVRE.89T books group.V2G lib.89g notes.9xt out' vel2lis-batch -q ''
expect 'books/A.89T' vel2lis-batch books/
expect 'LIVRE.89T' vel2lis L
expect '--version' vel2lis --v
expect '--help --version -h' vel2lis -
expect '' vel2lis LIVRE.89T ''
# With no calculator file, any file but the .TXT both programs refuse.
cd books && rm A.89T && touch story.md old.txt && mkdir sub
expect 'story.md sub' vel2lis ''
cd "$work"

# Every long option the program lists in its help is offered.
for option in $("$batch" --help | grep -oE '(^| )--[a-z0-9-]+' | tr -d ' ' | sort -u); do
  if ! offered vel2lis-batch -- "${option:0:4}" | grep -qx -- "$option" &&
    ! offered vel2lis-batch "${option:0:4}" | grep -qx -- "$option"; then
    echo "FAIL: $option, in vel2lis-batch --help, is not offered"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "completion: every case offered what it should"
exit $((failures > 0))
