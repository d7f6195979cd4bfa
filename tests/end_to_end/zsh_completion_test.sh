#!/usr/bin/env bash
# The zsh completion of both programs, in an interactive zsh on a
# pseudo-terminal, on real files: compadd is wrapped to record what each
# line's completion offers. Exits 77 (skipped) when zsh is not installed.
set -uo pipefail
command -v zsh >/dev/null || { echo "zsh is not installed: skipped"; exit 77; }
completion=$(cd "$(dirname "$0")/../.." && pwd)/completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/books"
touch "$work/files/"{LIVRE.89T,lib.89g,notes.9XT,group.V2G,plain.md,BOOK.TXT,prog.89p}

# What completing LINE offers, the matches of each compadd call that added
# any, sorted, on one line.
offered() {  # LINE
  local out=$work/offered
  : >"$out"
  zsh -f -c '
    zmodload zsh/zpty
    zpty -b z zsh -f -i
    zpty -w z "fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
    zpty -w z "compadd() { builtin compadd -O got \"\$@\"; print -rl -- \"\${got[@]}\" >>$2; builtin compadd \"\$@\" }"
    zpty -w z "cd $3"
    zpty -n -w z "$4"$'"'"'\t'"'"'
    for i in {1..100}; do [[ -s $2 ]] && break; sleep 0.1; done
    sleep 0.5
    zpty -d z' zsh "$completion" "$out" "$work/files" "$1"
  grep -v '^$' "$out" | sort -u | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {  # EXPECTED LINE
  local got
  got=$(LC_ALL=C offered "$2")
  if [[ $got != "$1" ]]; then
    echo "FAIL: '$2' offered '$got', expected '$1'"
    failures=$((failures + 1))
  fi
}
expect '--list' 'vel2lis-batch --li'
expect '--log --log-utf8' 'vel2lis-batch --lo'
expect 'LIVRE.89T books group.V2G lib.89g notes.9XT' 'vel2lis-batch '
expect 'books' 'vel2lis-batch -o '
expect 'BOOK.TXT LIVRE.89T books group.V2G lib.89g notes.9XT plain.md prog.89p' 'vel2lis-batch --log='
expect 'BOOK.TXT LIVRE.89T books group.V2G lib.89g notes.9XT plain.md prog.89p' 'vel2lis-batch --output='
expect '--no-progress' 'vel2lis-batch --no'
expect '--version' 'vel2lis --v'
expect 'LIVRE.89T books group.V2G lib.89g notes.9XT' 'vel2lis '
((failures == 0)) && echo "zsh completion: every case offered what it should"
exit $((failures > 0))
