#!/usr/bin/env bash
# Runs vel2lis.exe and vel2lis-batch.exe under wine as a Windows user would,
# each document named by its full Z:\ path as Explorer passes it, and
# compares every byte of the results with the Linux programs': outputs, log,
# transcript, messages and exit status (times and dates masked, and the
# directory each ran in). The documents: the example, every saved fuzz
# input, and large generated ones that are shared out in chunks. Prints
# "ok NAME" or "FAILED NAME" with what differs, one line a check.
#
# usage: wine_test.sh SOURCE_DIR LINUX_BUILD WINDOWS_BUILD [WINDOWS_TESTS]
# (a wine server running, WINEPREFIX set); WINDOWS_TESTS holds the Windows
# build of the test helpers (console-break.exe), for the console's breaks.
set -uo pipefail
source_dir=$1 linux=$2 windows=$3 helpers=${4:-}
export LC_ALL=C.UTF-8  # so that wine reads the names it is given as UTF-8
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs"
cp "$source_dir/examples/LIVRE.89T" "$work/docs/"
for folder in "$source_dir"/tests/fuzz/corpus/*/; do
  for file in "$folder"*; do cp "$file" "$work/docs/$(basename "$folder")-$(basename "$file").89T"; done
done
for kind in typical worst quiet; do "$linux/bench/make-document" "$kind" 9 "$work/docs/LARGE-$kind.89T"; done

# The Windows form of a Linux path: Z:\ and backslashes.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
upper() { tr a-z A-Z <<<"$1"; }

# Masks, in place, times and dates and the directory a run was made in
# (made DIR): the Linux one as given, upper-cased and with backslashes, the
# Windows one as given and upper-cased. One perl for all the files.
mask() {  # DIR FILE...
  local dir=$1 back=${1//\//\\}
  shift
  DIR_AS_GIVEN=$dir DIR_UPPER=$(upper "$dir") WIN_AS_GIVEN=$(winpath "$dir") WIN_UPPER=$(upper "$(winpath "$dir")") \
    BACK_UPPER=$(upper "$back") DOCS="$work/docs" DOCS_WIN=$(winpath "$work/dd") perl -pi -e '
      s/\Q$ENV{WIN_AS_GIVEN}\E/DIR/g; s/\Q$ENV{WIN_UPPER}\E/DIR/g; s/\Q$ENV{BACK_UPPER}\E/DIR/g;
      s/\Q$ENV{DIR_AS_GIVEN}\E/DIR/g; s/\Q$ENV{DIR_UPPER}\E/DIR/g; s/DIR\\/DIR\//g;
      s/\Q$ENV{DOCS_WIN}\E\\/DOCS\//gi; s/\Q$ENV{DOCS}\E\//DOCS\//gi;
      s/[0-9]{2}:[0-9]{2}:[0-9]{2}([.,][0-9]+)?/TIME/g; s/[0-9]{2}-[0-9]{2}-[0-9]{4}/DATE/g' "$@"
}

# The interactive program on one document, in DIR/i: its name given as a
# full path (Linux: a DOS name from the root, with backslashes).
interactive() {  # SYSTEM DOC DIR
  local system=$1 doc=$2 dir=$3/i name
  mkdir -p "$dir"
  cp "$doc" "$dir/"
  name=$(basename "$doc")
  if [ "$system" = windows ]; then
    (cd "$dir" && wine "$windows/vel2lis.exe" "$(winpath "$dir/$name")" </dev/null >transcript 2>&1; echo $? >status)
  else
    (cd "$dir" && "$linux/vel2lis" "${dir//\//\\}\\$name" </dev/null >transcript 2>&1; echo $? >status)
  fi
  rm -f "$dir/$name"
  mask "$dir" "$dir"/*
}

compare_document() {  # DOC
  local doc=$1 scratch
  scratch=$(mktemp -d "$work/run.XXXXXX")
  # Z: makes the Windows name two characters longer: the Linux directory's
  # name is two longer, so that byte counts that include the name agree.
  interactive linux "$doc" "$scratch/lin"
  interactive windows "$doc" "$scratch/w"
  if diff -r "$scratch/lin/i" "$scratch/w/i" >"$scratch/diff"; then
    echo "ok vel2lis.exe $(basename "$doc")"
    rm -rf "$scratch"
    return
  fi
  # Once, on a loaded machine, a run under wine ended with status 1 and
  # nothing written: a second run tells such a hiccup from a fault, and the
  # log keeps what the first one showed.
  echo "first run of vel2lis.exe $(basename "$doc") differed:"
  head -n 8 "$scratch/diff"
  head -n 6 "$scratch/w/i/transcript"
  rm -rf "$scratch/w"
  interactive windows "$doc" "$scratch/w"
  if diff -r "$scratch/lin/i" "$scratch/w/i" >"$scratch/diff"; then
    echo "ok vel2lis.exe $(basename "$doc") (on its second run)"
  else
    echo "FAILED vel2lis.exe $(basename "$doc")"
    head -n 8 "$scratch/diff"
  fi
  rm -rf "$scratch"
}
export -f winpath upper mask interactive compare_document
export work linux windows
find "$work/docs" -name '*.89T' -print0 | sort -z | xargs -0 -P "$jobs" -n 1 bash -c 'compare_document "$1"' _

# The batch program on every document at once, into a directory of its own,
# with its log: one run of each. The Windows one is given the pattern
# *.89T, which it expands itself as cmd leaves it to the program, in the
# order dir lists names (the case of letters ignored): the Linux one is
# given them in that order.
batch() {  # SYSTEM DIR
  local system=$1 dir=$2
  mkdir -p "$dir/out"
  if [ "$system" = windows ]; then
    (cd "$dir" && SOURCE_DATE_EPOCH=1767225600 wine "$windows/vel2lis-batch.exe" --log "$(winpath "$dir/L.LOG")" \
      -o "$(winpath "$dir/out")" "$(winpath "$work/dd")\\*.89T" >messages 2>errors; echo $? >status)
  else
    local documents
    mapfile -t documents < <(printf '%s\n' "$work"/docs/*.89T | LC_ALL=C sort -f)
    (cd "$dir" && SOURCE_DATE_EPOCH=1767225600 "$linux/vel2lis-batch" --log "$dir/L.LOG" -o "$dir/out" \
      "${documents[@]}" >messages 2>errors; echo $? >status)
  fi
  find "$dir" -type f -print0 | xargs -0 bash -c 'mask "$0" "$@"' "$dir"
}
# The Windows run reaches the documents through a link whose name is two
# characters shorter, as Z: makes its paths two longer.
ln -s docs "$work/dd"
batch linux "$work/batch/lin"
batch windows "$work/batch/w"
if diff -r "$work/batch/lin" "$work/batch/w" >"$work/batch.diff"; then
  echo "ok vel2lis-batch.exe $(find "$work/docs" -name '*.89T' | wc -l) documents in one run"
else
  echo "FAILED vel2lis-batch.exe: $(grep -c '^diff\|^Only' "$work/batch.diff") files differ"
  head -n 20 "$work/batch.diff"
fi

# A name with characters beyond ASCII, given as Explorer gives it: it
# converts beside itself, only a to z upper-cased, and the screen shows the
# name's characters.
accent=$work/accent
mkdir -p "$accent"
cp "$source_dir/examples/LIVRE.89T" "$accent/été.89T"
(cd "$accent" && wine "$windows/vel2lis.exe" "$(winpath "$accent")\\été.89T" </dev/null >transcript 2>&1; echo $? >status)
if [ "$(cat "$accent/status")" = 0 ] && [ -f "$accent/éTé.TXT" ] &&
  grep -qF "Conversion de $(upper "$(winpath "$accent")")\\éTé... " "$accent/transcript"; then
  echo "ok vel2lis.exe été.89T: converted to éTé.TXT, the name shown as it is"
else
  echo "FAILED vel2lis.exe été.89T: status $(cat "$accent/status")"
  ls "$accent"
  head -n 4 "$accent/transcript"
fi

# cmd leaves * and ? to the program: vel2lis-batch.exe expands them itself,
# and a pattern that matches nothing is a bad file name.
pattern=$work/pattern
mkdir -p "$pattern"
cp "$source_dir/examples/LIVRE.89T" "$pattern/LIVRE.89T"
cp "$source_dir/examples/LIVRE.89T" "$pattern/LOVRE.89T"
(cd "$pattern" && wine "$windows/vel2lis-batch.exe" "L?VRE.89T" "$(winpath "$pattern")\\NONE*.89T" \
  >/dev/null 2>errors; echo $? >status)
if [ "$(cat "$pattern/status")" = 1 ] && [ -f "$pattern/LIVRE.TXT" ] && [ -f "$pattern/LOVRE.TXT" ] &&
  grep -q 'NONE\*\.89T: error: bad file name' "$pattern/errors"; then
  echo "ok vel2lis-batch.exe expands * and ? itself"
else
  echo "FAILED vel2lis-batch.exe expanding * and ?: status $(cat "$pattern/status")"
  ls "$pattern"
  cat "$pattern/errors"
fi

# A folder as input is said to be one, however it is written; -r converts
# its tree in name order into -o, made with every missing level, in the
# same subfolders; a .txt converts with -O, never into itself (NOTES.TXT is
# notes.txt on this disk).
folders=$work/folders
mkdir -p "$folders/g" "$folders/t" "$folders/tree/Sub/deep"
cp "$source_dir/examples/LIVRE.89T" "$folders/tree/b.89t"
cp "$source_dir/examples/LIVRE.89T" "$folders/tree/Sub/a.9XT"
cp "$source_dir/examples/LIVRE.89T" "$folders/tree/Sub/deep/z.V2T"
cp "$source_dir/examples/livre-source.txt" "$folders/notes.txt"
(cd "$folders" && wine "$windows/vel2lis-batch.exe" g '.\g\' "$(winpath "$folders")\\t" "$(winpath "$folders")\\nt" \
  >/dev/null 2>errors; echo $? >status)
folder_said=$(grep -c ': error: is a folder: -r converts the documents in it' "$folders/errors")
if [ "$(cat "$folders/status")" = 1 ] && [ "$folder_said" = 3 ] &&
  grep -qF 'nt: error: the last four characters of the name hold a "\"' "$folders/errors"; then
  echo "ok vel2lis-batch.exe: a folder is said to be one, a backslash named as one"
else
  echo "FAILED vel2lis-batch.exe on folders: status $(cat "$folders/status")"
  cat "$folders/errors"
fi
(cd "$folders" && wine "$windows/vel2lis-batch.exe" -v -q -r -o 'new\out' tree >/dev/null 2>errors; echo $? >status)
(cd "$folders" && "$linux/vel2lis-batch" -q -r -o lin tree >/dev/null 2>&1)
tr -d '\r' <"$folders/errors" | grep -v 'bytes in' >"$folders/made"
made_said=$'vel2lis-batch: created the folder new\nvel2lis-batch: created the folder new\\out'
same_bodies=yes
for output in b.TXT Sub/a.TXT Sub/deep/z.TXT; do
  [ -f "$folders/new/out/$output" ] && [ -f "$folders/lin/$output" ] || same_bodies=no
  cmp -s <(tail -n +2 "$folders/new/out/$output" 2>/dev/null) <(tail -n +2 "$folders/lin/$output") || same_bodies=no
done
order=$(tr -d '\r' <"$folders/errors" | sed -n 's/: .* bytes in.*//p' | tr '\n' ' ')
if [ "$(cat "$folders/status")" = 0 ] && [ "$(cat "$folders/made")" = "$made_said" ] && [ $same_bodies = yes ] &&
  [ "$order" = 'tree\b.89t tree\Sub\a.9XT tree\Sub\deep\z.V2T ' ]; then
  echo "ok vel2lis-batch.exe -r: the tree in name order, mirrored under the -o folder it made"
else
  echo "FAILED vel2lis-batch.exe -r: status $(cat "$folders/status"), order $order, same bodies $same_bodies"
  cat "$folders/errors"
fi
(cd "$folders" && wine "$windows/vel2lis-batch.exe" -q -O NOTES.TXT notes.txt >/dev/null 2>itself; echo $? >itself-status
  wine "$windows/vel2lis-batch.exe" -q -O livre.TXT notes.txt >/dev/null 2>errors; echo $? >status)
if [ "$(cat "$folders/itself-status")" = 1 ] && grep -q 'refusing to overwrite the input' "$folders/itself" &&
  cmp -s "$folders/notes.txt" "$source_dir/examples/livre-source.txt" && [ "$(cat "$folders/status")" = 0 ] &&
  [ -s "$folders/livre.TXT" ]; then
  echo "ok vel2lis-batch.exe -O: a .txt converts into another name, never into itself"
else
  echo "FAILED vel2lis-batch.exe -O: status $(cat "$folders/itself-status") then $(cat "$folders/status")"
  cat "$folders/itself" "$folders/errors"
fi

# A document typed in a console (a pseudo-terminal whose line discipline
# leaves Ctrl-Z to the program): the program says how it ends, and Ctrl-Z
# then Enter at the start of a line ends it.
typed=$work/typed
mkdir -p "$typed"
(sleep 3; printf '12345678\rtyped\r'; sleep 1; printf '\x1a\r'; sleep 4) |
  (cd "$typed" && timeout 60 script -qec "stty cols 80 rows 25 susp undef -isig; \
    wine '$(winpath "$windows")\\vel2lis-batch.exe' -q -O out.TXT; echo status \$?" /dev/null >screen 2>&1)
if tr -d '\r\n' <"$typed/screen" | grep -qF 'end it with Ctrl-Z then Enter at the start of a line' &&
  grep -q 'status 0' "$typed/screen" && [ "$(tail -c 7 "$typed/out.TXT" 2>/dev/null | tr -d '\r\n')" = typed ]; then
  echo "ok vel2lis-batch.exe reading the console: told how it ends, ended by Ctrl-Z then Enter"
else
  echo "FAILED vel2lis-batch.exe reading the console:"
  tr -d '\r' <"$typed/screen" | tail -n 4
fi

# * and ? expand in the order dir lists names in: the case of letters
# ignored, not byte order (which puts B2 and C before a).
order=$work/order
mkdir -p "$order"
for name in B2 C a a1 b; do cp "$source_dir/examples/LIVRE.89T" "$order/$name.89T"; done
(cd "$order" && wine "$windows/vel2lis-batch.exe" --list "*.89T" >listed 2>errors; echo $? >status)
listed=$(tr -d '\r' <"$order/listed" | cut -d: -f1 | tr '\n' ' ')
if [ "$(cat "$order/status")" = 0 ] && [ "$listed" = "a.89T a1.89T b.89T B2.89T C.89T " ]; then
  echo "ok vel2lis-batch.exe expands * in the order dir lists names in"
else
  echo "FAILED vel2lis-batch.exe expanding * in dir's order: status $(cat "$order/status"), order: $listed"
fi

# The names stored in a group that no Windows file may have (a ':' would
# make an alternate data stream of a file "a", a device's name the device)
# are bad file names, told before anything is opened: only the fine
# variable is written. On Linux they are names like any other.
names=$work/names
mkdir -p "$names/ow" "$names/linux"
printf ' texte\n' >"$names/t.txt"
(cd "$names" && "$linux/make-calculator-file" --group DEVC.89G main/aXb=t.txt main/aYb=t.txt main/aZb=t.txt \
  main/con=t.txt main/NUL=t.txt main/lpt1=t.txt 'main/conin$=t.txt' con/livre=t.txt main/fine=t.txt)
perl -pi -e 's/aXb/a:b/; s/aYb/a*b/; s/aZb/a?b/' "$names/DEVC.89G"
(cd "$names" && wine "$windows/vel2lis-batch.exe" -q -o ow DEVC.89G >/dev/null 2>errors; echo $? >status)
(cd "$names" && "$linux/vel2lis-batch" -q -o linux DEVC.89G >/dev/null 2>linux-errors; echo $? >linux-status)
device="bad file name: the variable's name is a device name on Windows, which no file can have"
cat >"$names/expected" <<EXPECTED
DEVC.89G:main\\a:b: error: bad file name: the variable's name holds ':', which Windows allows in no file name
DEVC.89G:main\\a*b: error: bad file name: the variable's name holds '*', which Windows allows in no file name
DEVC.89G:main\\a?b: error: bad file name: the variable's name holds '?', which Windows allows in no file name
DEVC.89G:main\\con: error: $device
DEVC.89G:main\\NUL: error: $device
DEVC.89G:main\\lpt1: error: $device
DEVC.89G:main\\conin\$: error: $device
DEVC.89G:con\\livre: error: bad file name: the folder's name is a device name on Windows, which no file can have
EXPECTED
written=$(cd "$names/ow" && find . | sort | tr '\n' ' ')
if [ "$(cat "$names/status")" = 1 ] && diff <(tr -d '\r' <"$names/errors") "$names/expected" >"$names/diff" &&
  [ "$written" = ". ./DEVC ./DEVC/main ./DEVC/main/fine.TXT " ] && [ "$(cat "$names/linux-status")" = 0 ] &&
  [ -f "$names/linux/DEVC/main/a:b.TXT" ] && [ -f "$names/linux/DEVC/con/livre.TXT" ]; then
  echo "ok vel2lis-batch.exe refuses group names no Windows file may have, before anything is opened"
else
  echo "FAILED vel2lis-batch.exe on group names no Windows file may have: status $(cat "$names/status"), wrote: $written"
  head -n 12 "$names/diff"
fi

# A device is a log as on Linux: NUL takes the log and no file is made; CON
# shows it in the console. A device's name with an extension or a folder,
# which Windows takes for the device, is refused before anything is opened.
logs=$work/logs
for log in NUL nul.txt 'logs\NUL' CON.log; do
  dir=$logs/$(tr -c 'A-Za-z0-9\n' _ <<<"$log")
  mkdir -p "$dir"
  cp "$source_dir/examples/LIVRE.89T" "$dir/"
  (cd "$dir" && wine "$windows/vel2lis-batch.exe" -q --log "$log" LIVRE.89T >/dev/null 2>errors; echo $? >status)
  files=$(cd "$dir" && ls | tr '\n' ' ')
  if [ "$log" = NUL ]; then
    good=$([ "$(cat "$dir/status")" = 0 ] && [ "$files" = "LIVRE.89T LIVRE.TXT errors status " ] && echo yes)
  else
    good=$([ "$(cat "$dir/status")" = 2 ] && [ "$files" = "LIVRE.89T errors status " ] &&
      grep -q "^vel2lis-batch: the log file $(sed 's/\\/\\\\/g' <<<"$log") names the device" "$dir/errors" && echo yes)
  fi
  if [ "$good" = yes ]; then
    echo "ok vel2lis-batch.exe --log $log"
  else
    echo "FAILED vel2lis-batch.exe --log $log: status $(cat "$dir/status"), files: $files"
    head -n 3 "$dir/errors"
  fi
done
dir=$logs/CON
mkdir -p "$dir"
cp "$source_dir/examples/LIVRE.89T" "$dir/"
(cd "$dir" && script -qec "stty cols 80 rows 25; wine '$windows/vel2lis-batch.exe' -q --log CON LIVRE.89T; echo status \$?" \
  "$dir/screen" </dev/null >/dev/null 2>&1)
if tr -d '\r' <"$dir/screen" | grep -q 'status 0$' && grep -q 'Conversion de LIVRE.89T' "$dir/screen" &&
  [ "$(cd "$dir" && ls | tr '\n' ' ')" = "LIVRE.89T LIVRE.TXT screen " ]; then
  echo "ok vel2lis-batch.exe --log CON: the log in the console, no file made"
else
  echo "FAILED vel2lis-batch.exe --log CON"
  tr -d '\r' <"$dir/screen" | head -n 5
fi

# Names in messages use one separator, the backslash, whichever the user
# typed or the program joined.
sep=$work/separators
mkdir -p "$sep/in" "$sep/out"
cp "$source_dir/examples/LIVRE.89T" "$sep/in/LIVRE.89T"
cp "$source_dir/examples/LIVRE.89T" "$sep/in/A.89T"
cp "$source_dir/examples/LIVRE.89T" "$sep/in/A.9XT"
(cd "$sep" && wine "$windows/vel2lis-batch.exe" -v -o "$(winpath "$sep/out")" in/LIVRE.89T in/A.89T in/A.9XT \
  >/dev/null 2>errors; echo $? >status)
messages=$(tr -d '\r' <"$sep/errors")
if [ "$(cat "$sep/status")" = 1 ] &&
  grep -qxF "in\\A.89T: error: the output $(winpath "$sep/out")\\A.TXT would also be written from in\\A.9XT; neither is converted" <<<"$messages" &&
  grep -qF "bytes out ($(winpath "$sep/out")\\LIVRE.TXT)" <<<"$messages" && ! grep -qE '^in/|Z:[^ ]*/' <<<"$messages"; then
  echo "ok vel2lis-batch.exe shows names with backslashes only"
else
  echo "FAILED vel2lis-batch.exe separators in messages: status $(cat "$sep/status")"
  grep -E '^in/|Z:[^ ]*/|error' <<<"$messages" | head -n 5
fi

# Ctrl-C, Ctrl-Break and a closed window, in a console (a pseudo-terminal of
# 80 x 25): the interactive program, waiting for a key after a large
# document, ends with 130, 130 and 129, its output and log whole and the
# console's modes and code pages as they were; the batch program, reading a
# console that sends nothing, ends with 130 and leaves no temporary file.
if [ -n "$helpers" ]; then
  breaks=$work/breaks
  mkdir -p "$breaks/linux"
  cp "$work/docs/LARGE-typical.89T" "$breaks/linux/BIG.89T"
  (cd "$breaks/linux" && "$linux/vel2lis" BIG.89T </dev/null >/dev/null 2>&1)
  for event in ctrl-c ctrl-break close; do
    dir=$breaks/$event
    mkdir -p "$dir"
    cp "$work/docs/LARGE-typical.89T" "$dir/BIG.89T"
    (cd "$dir" && script -qec "stty cols 80 rows 25; wine '$helpers/console-break.exe' $event BIG.TXT \
      '$(winpath "$windows")\\vel2lis.exe BIG.89T' >report 2>&1" /dev/null >/dev/null 2>&1 </dev/null)
    expected=130
    [ "$event" = close ] && expected=129
    report=$(tr -d '\r' <"$dir/report")
    if [ "$report" = "status $expected"$'\n'"console as it was" ] && cmp -s "$dir/BIG.TXT" "$breaks/linux/BIG.TXT" &&
      LC_ALL=C grep -q $'Conversion termin\x82e correctement' "$dir/LOG.TXT"; then
      echo "ok vel2lis.exe ended by $event: status $expected, output and log kept, console as it was"
    else
      echo "FAILED vel2lis.exe ended by $event:" $report
      ls "$dir"
    fi
  done
  # The batch program keeps standard input in the Windows temporary folder.
  temporary=$(winepath -u "$(wine cmd /c echo %TMP% 2>/dev/null | tr -d '\r')")
  dir=$breaks/batch
  mkdir -p "$dir"
  ls -A "$temporary" | grep '^vel2lis' >"$dir/before"
  (cd "$dir" && script -qec "stty cols 80 rows 25; wine '$helpers/console-break.exe' \
    ctrl-c - '$(winpath "$windows")\\vel2lis-batch.exe -' >report 2>&1" /dev/null >/dev/null 2>&1 </dev/null)
  ls -A "$temporary" | grep '^vel2lis' >"$dir/after"
  report=$(tr -d '\r' <"$dir/report")
  if [ "$report" = "status 130"$'\n'"console as it was" ] && [ -d "$temporary" ] && cmp -s "$dir/before" "$dir/after"; then
    echo "ok vel2lis-batch.exe reading the console ended by ctrl-c: status 130, no temporary file left"
  else
    echo "FAILED vel2lis-batch.exe reading the console ended by ctrl-c:" $report
    diff "$dir/before" "$dir/after"
  fi
fi
