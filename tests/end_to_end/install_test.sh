#!/usr/bin/env bash
# cmake --install puts both programs and both manual pages in place.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vel2lis bin/vel2lis-batch share/man/man1/vel2lis.1 share/man/man1/vel2lis-batch.1 \
  share/bash-completion/completions/vel2lis share/bash-completion/completions/vel2lis-batch \
  share/zsh/site-functions/_vel2lis; do
  [ -s "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
[ -x "$prefix/bin/vel2lis-batch" ] && "$prefix/bin/vel2lis-batch" --version | grep -q '^vel2lis-batch '
# The manual pages' header names the version the programs give.
version=$("$prefix/bin/vel2lis-batch" --version | sed -n '1s/^vel2lis-batch //p')
[ -n "$version" ] && [ "$("$prefix/bin/vel2lis" --version | head -n 1)" = "vel2lis $version" ]
grep -q "^\.TH VEL2LIS-BATCH 1 .* \"vel2lis $version\"" "$prefix/share/man/man1/vel2lis-batch.1"
grep -q "^\.TH VEL2LIS 1 .* \"vel2lis $version\"" "$prefix/share/man/man1/vel2lis.1"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
