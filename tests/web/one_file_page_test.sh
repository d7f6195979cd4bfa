#!/usr/bin/env bash
# tools/make-one-file-page on small fixtures: the style and the script go
# inside the page, the policy allows exactly them (by their SHA-256) and no
# address; a script that would end its element early, or a page without the
# parts it replaces, is refused and nothing is written.
set -uo pipefail
tool=$(cd "$(dirname "$0")/../.." && pwd)/tools/make-one-file-page
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
hash_of() { printf '%s' "$1" | openssl dgst -sha256 -binary | base64; }

page='<!DOCTYPE html>
<html><head>
<meta http-equiv="Content-Security-Policy"
      content="default-src '"'self'"'">
<link rel="stylesheet" href="vel2lis.css">
<script src="vel2lis.js" defer></script>
</head><body><p id="x">x</p>
</body></html>'
printf '%s' "$page" >"$work/index.html"
script='document.getElementById("x").textContent = "é";'
style='body { color: red; }'
printf '%s' "$script" >"$work/page.js"
printf '%s' "$style" >"$work/page.css"

if "$tool" "$work/index.html" "$work/page.js" "$work/page.css" "$work/out.html"; then
  out=$(cat "$work/out.html")
  [[ $out == *"<style>$style</style>"* ]] || fail "the style is not inside the page"
  [[ $out == *"<script>$script</script>"$'\n'"</body>"* ]] || fail "the script is not at the end of the body"
  [[ $out != *'src="vel2lis.js"'* && $out != *'href="vel2lis.css"'* ]] || fail "the page still names its files"
  policy=$(sed -n 's/.*content="\([^"]*\)".*/\1/p' "$work/out.html")
  for part in "script-src 'sha256-$(hash_of "$script")' 'wasm-unsafe-eval'" "style-src 'sha256-$(hash_of "$style")'" \
    "default-src 'none'" "worker-src blob:" "connect-src data:" "form-action 'none'"; do
    [[ $policy == *"$part"* ]] || fail "the policy lacks \"$part\": $policy"
  done
  [[ $policy != *http* && $policy != *"'self'"* && $policy != *unsafe-inline* ]] || fail "the policy allows too much: $policy"
else
  fail "the fixture page was refused"
fi

refused() {  # WHAT INDEX SCRIPT
  rm -f "$work/refused.html"
  if "$tool" "$2" "$3" "$work/page.css" "$work/refused.html" 2>/dev/null; then fail "$1: accepted"; fi
  [ ! -e "$work/refused.html" ] || fail "$1: a page was written"
}
printf 'let s = "</SCRIPT>";' >"$work/ends.js"
refused "a script holding </script>" "$work/index.html" "$work/ends.js"
printf 'let s = "<!--";' >"$work/comment.js"
refused "a script holding <!--" "$work/index.html" "$work/comment.js"
grep -v 'Content-Security-Policy\|content=' "$work/index.html" >"$work/no-policy.html"
refused "a page with no policy" "$work/no-policy.html" "$work/page.js"

((failures == 0)) && echo "make-one-file-page: every case as it should be"
exit $((failures > 0))
