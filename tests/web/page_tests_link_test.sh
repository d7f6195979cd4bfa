#!/usr/bin/env bash
# The native page tests run the code the page's core is linked from: their
# binary holds the page's conversion, and none of the programs' own code
# (the whole-document conversion with its chunks and threads, the
# interactive program, the batch program).
set -uo pipefail
binary=$1
command -v nm >/dev/null || { echo "nm is missing"; exit 77; }
symbols=$(nm -C --defined-only "$binary") || { echo "FAIL: nm could not read $binary"; exit 1; }
failures=0
for wanted in 'vel2lis::convertOnPage(' 'vel2lis::continueLines(' 'vel2lis::RecordingScreen::'; do
  grep -qF "$wanted" <<<"$symbols" || { echo "FAIL: $binary lacks $wanted"; failures=$((failures + 1)); }
done
for unwanted in 'vel2lis::convertDocument(' 'vel2lis::convertLinesInChunks(' 'vel2lis::ChunkPipeline::' \
  'vel2lis::runProgram(' 'vel2lis::convertForBatch('; do
  if grep -qF "$unwanted" <<<"$symbols"; then
    echo "FAIL: $binary holds $unwanted, which the page's core leaves out"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
