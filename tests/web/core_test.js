// The conversion core as the page runs it, under node, against the Linux
// batch program: for every document given (files, or every file under the
// folders given), the outputs and the log byte for byte (dates and times
// masked), and a failure at the same line of the same text, whose cause
// the page can also give in French.
//
//   node tests/web/core_test.js BATCH_PROGRAM BUILD_WEB_DIR DOCUMENT_OR_DIR...
'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { masked, difference, runBatch } = require('./compare.js');

let frenchCause = null;

const [batch, webDir, ...given] = process.argv.slice(2);
if (!batch || !webDir || given.length === 0) {
  console.error('usage: node core_test.js BATCH_PROGRAM BUILD_WEB_DIR DOCUMENT_OR_DIR...');
  process.exit(2);
}

function documentsUnder(place) {
  if (!fs.statSync(place).isDirectory()) return [place];
  return fs.readdirSync(place).sort().flatMap((name) => documentsUnder(path.join(place, name)));
}

// The page's files under the batch program's names: a group's FOLDER/NAME.TXT
// is STEM/FOLDER/NAME.TXT beside the group there.
function pageFiles(result, name) {
  const stem = name.slice(0, -4);
  const files = new Map();
  for (const file of result.files) {
    const batchName = file.name.includes('/') ? `${stem}/${file.name}` : file.name;
    files.set(batchName, file.bytes);
  }
  return files;
}

function compare(core, documentPath, index, choices) {
  const bytes = fs.readFileSync(documentPath);
  // Names as a browser gives them: any case, spaces and letters beyond ASCII
  // (in UTF-8) included.
  const givenNames = [`CASE${index}.89T`, `case ${index}.89t`, `Livre é${index}.9xt`];
  const name = givenNames[index % givenNames.length];
  const expected = runBatch(batch, bytes, name, choices);
  const result = createCore.convertWith(core, name, bytes, choices);
  const problems = [];
  if (result.converted !== (expected.status === 0)) {
    problems.push(`converted ${result.converted}, the batch program's status ${expected.status}`);
  }
  const pagePlaces = result.cause ? [result.cause.slice(0, result.cause.indexOf(': ') + 1)] : [];
  if (result.cause && frenchCause(result.cause) === null) problems.push(`no French for the cause "${result.cause}"`);
  if (pagePlaces.join() !== expected.places.slice(0, 1).join()) {
    problems.push(`failure at ${JSON.stringify(pagePlaces)}, the batch program's at ${JSON.stringify(expected.places)}`);
  }
  const actual = pageFiles(result, name);
  // The batch program's log exists for the run even when no text was
  // converted; the page writes none then.
  if (!actual.has('LOG.TXT') && expected.files.has('LOG.TXT') && expected.files.get('LOG.TXT').length === 0) {
    expected.files.delete('LOG.TXT');
  }
  const names = [...new Set([...expected.files.keys(), ...actual.keys()])].sort();
  for (const file of names) {
    if (!expected.files.has(file) || !actual.has(file)) {
      problems.push(`${file}: written by ${expected.files.has(file) ? 'the batch program only' : 'the page only'}`);
      continue;
    }
    const want = masked(expected.files.get(file));
    const got = masked(actual.get(file));
    if (want !== got) problems.push(`${file} differs ${difference(want, got)}`);
  }
  return problems;
}

const createCore = require(path.resolve(webDir, 'vel2lis.js'));

(async () => {
  ({ frenchCause } = await import(pathToFileURL(path.join(__dirname, '../../web/causes.js')).href));
  const core = await createCore({ wasmBinary: fs.readFileSync(path.resolve(webDir, 'vel2lis.wasm')) });
  const documents = given.flatMap(documentsUnder);
  let failed = 0;
  let conversions = 0;
  documents.forEach((documentPath, index) => {
    // Every document is read as the batch program reads it by default;
    // every third also with LF ending lines, and every third other one also
    // with the log in UTF-8 (as --log-utf8 writes it).
    const extra = [[], [{ lineFeeds: true }], [{ logInUtf8: true }]][index % 3];
    for (const choices of [{}, ...extra]) {
      ++conversions;
      const problems = compare(core, documentPath, index, choices);
      if (problems.length === 0) continue;
      ++failed;
      const shown = `${choices.lineFeeds ? ' (--lf)' : ''}${choices.logInUtf8 ? ' (--log-utf8)' : ''}`;
      if (failed <= 20) console.log(`FAIL ${documentPath}${shown}:\n  ${problems.join('\n  ')}`);
    }
  });
  console.log(`${conversions - failed} of ${conversions} conversions of ${documents.length} documents ` +
              'agree with the batch program');
  process.exit(failed === 0 && conversions > 0 ? 0 : 1);
})();
