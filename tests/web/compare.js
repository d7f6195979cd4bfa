// What the page's files are compared with: the batch program's files for the
// same document, compared as bytes with the title line's date and the log's
// times masked, since the two runs happen at different moments.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

function masked(bytes) {
  return latin1(bytes)
    .replace(/( - Cr\xE9\xE9 le )\d\d-\d\d-\d{4}/, '$1MM-DD-YYYY')
    .replace(/(d\x82but\x82e \x85 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS')
    .replace(/(correctement \x85 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS')
    // The same two in a log in UTF-8.
    .replace(/(d\xC3\xA9but\xC3\xA9e \xC3\xA0 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS')
    .replace(/(correctement \xC3\xA0 )\d\d:\d\d:\d\d/g, '$1HH:MM:SS');
}

// The first place where two texts differ, shown with a little context.
function difference(expected, actual) {
  let at = 0;
  while (at < expected.length && expected[at] === actual[at]) ++at;
  const show = (text) => JSON.stringify(text.slice(Math.max(0, at - 20), at + 40));
  return `at byte ${at} of ${expected.length} / ${actual.length}: expected ${show(expected)}, got ${show(actual)}`;
}

// Every file the batch program wrote under dir, by its path from dir.
function filesUnder(dir, prefix = '') {
  const found = new Map();
  for (const name of fs.readdirSync(dir)) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) {
      for (const [key, value] of filesUnder(full, `${prefix}${name}/`)) found.set(key, value);
    } else {
      found.set(prefix + name, fs.readFileSync(full));
    }
  }
  return found;
}

// "NAME:LINE:" of every error the batch program reported.
function batchFailurePlaces(stderr) {
  return stderr.split('\n').filter((line) => line.includes(': error: '))
    .map((line) => line.slice(0, line.indexOf(' error: ')));
}

// Each error the batch program reported as the page words its cause:
// "NAME:LINE: WHAT".
function batchCauses(stderr) {
  return stderr.split('\n').filter((line) => line.includes(': error: ')).map((line) => line.replace(' error: ', ' '));
}

// choices: { lineFeeds, logInUtf8 }, as the page takes them.
function runBatch(batch, bytes, name, choices = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vel2lis-web-'));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    const args = ['-q', '-j', '1', '--keep-partial', choices.logInUtf8 ? '--log-utf8' : '--log', 'LOG.TXT',
                  ...(choices.lineFeeds ? ['--lf'] : []), name];
    const run = spawnSync(path.resolve(batch), args, { cwd: dir, encoding: 'utf8' });
    const files = filesUnder(dir);
    files.delete(name);
    return { status: run.status, files, places: batchFailurePlaces(run.stderr), causes: batchCauses(run.stderr) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { masked, difference, runBatch, filesUnder };
