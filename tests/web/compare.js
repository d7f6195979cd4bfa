// What the page's files and the batch program's files are compared by: the
// bytes, with the title line's date and the log's times masked, since the
// two runs happen at different moments.
'use strict';

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

function masked(bytes) {
  return latin1(bytes)
    .replace(/( - Cr\xE9\xE9 le )\d\d-\d\d-\d{4}/, '$1MM-DD-YYYY')
    .replace(/(d\x82but\x82e \x85 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS')
    .replace(/(correctement \x85 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS');
}

// The first place where two texts differ, shown with a little context.
function difference(expected, actual) {
  let at = 0;
  while (at < expected.length && expected[at] === actual[at]) ++at;
  const show = (text) => JSON.stringify(text.slice(Math.max(0, at - 20), at + 40));
  return `at byte ${at} of ${expected.length} / ${actual.length}: expected ${show(expected)}, got ${show(actual)}`;
}

module.exports = { masked, difference };
