#!/usr/bin/env bash
# cmake --install puts both programs and both manual pages in place.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vel2lis bin/vel2lis-batch share/man/man1/vel2lis.1 share/man/man1/vel2lis-batch.1; do
  [ -s "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
[ -x "$prefix/bin/vel2lis-batch" ] && "$prefix/bin/vel2lis-batch" --version | grep -q '^vel2lis-batch '
grep -q '^\.TH VEL2LIS-BATCH 1' "$prefix/share/man/man1/vel2lis-batch.1"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
