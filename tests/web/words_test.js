// The page's words for what it names and what fails, under node:
// web/names.js (the names of downloads and of the zip's entries) on a table
// of hostile names, and web/causes.js on the causes the core itself gives
// for documents made to fail in each way (every one must have its French).
//
//   node tests/web/words_test.js BUILD_WEB_DIR MAKE_WEB_DOCUMENTS
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { pathToFileURL } = require('url');

const [webDir, makeDocuments] = process.argv.slice(2);
if (!webDir || !makeDocuments) {
  console.error('usage: node words_test.js BUILD_WEB_DIR MAKE_WEB_DOCUMENTS');
  process.exit(2);
}
const importWeb = (name) => import(pathToFileURL(path.join(__dirname, '../../web', name)).href);

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log(`FAIL ${what}`);
  }
}

// No part of a zip entry may climb out, start at the root, or be empty,
// and no "\" may stand in it for a Windows unzip to take as a folder.
function safeEntry(name) {
  return !name.startsWith('/') && !name.includes('\\') && name.split('/').every((part) => part && !part.startsWith('.'));
}

async function checkNames() {
  const { downloadName, zipEntries } = await importWeb('names.js');
  // document, file, its download name, its entry in the zip
  const table = [
    ['LIVRE.89T', 'LIVRE.TXT', 'LIVRE.TXT', 'LIVRE/LIVRE.TXT'],
    ['LIVRE.89T', 'LOG.TXT', 'LIVRE LOG.TXT', 'LIVRE/LOG.TXT'],
    ['BIBLIO.89G', 'main/intro.TXT', 'main_intro.TXT', 'BIBLIO/main/intro.TXT'],
    ['BIBLIO.89G', 'LOG.TXT', 'BIBLIO LOG.TXT', 'BIBLIO/LOG.TXT'],
    ['a\\b.89T', 'a\\b.TXT', 'a_b.TXT', 'a_b/a_b.TXT'],
    ['a\\b.89T', 'LOG.TXT', 'a_b LOG.TXT', 'a_b/LOG.TXT'],
    ['../x.9XT', '../x.TXT', '___x.TXT', '___x/___x.TXT'],
    ['...9XT', '...TXT', '___TXT', '__/___TXT'],
    ['.....9XT', '.....TXT', '_____TXT', '____/_____TXT'],
    ['..', 'LOG.TXT', '__ LOG.TXT', '__/LOG.TXT'],
    ['/abs.9XT', '/abs.TXT', '_abs.TXT', '_abs/_abs.TXT'],
    ['a/../../b.9XT', 'a/../../b.TXT', 'a_.._.._b.TXT', 'a_.._.._b/a_.._.._b.TXT'],
    ['.profile.9XT', '.profile.TXT', '_profile.TXT', '_profile/_profile.TXT'],
    ['Livre é.9xt', 'Livre é.TXT', 'Livre é.TXT', 'Livre é/Livre é.TXT'],
  ];
  for (const [documentName, fileName, download, entry] of table) {
    const shown = `${documentName} ${fileName}`;
    check(downloadName(documentName, fileName) === download,
          `${shown}: download ${downloadName(documentName, fileName)}, not ${download}`);
    const [made] = zipEntries([{ name: documentName, files: [{ name: fileName }] }]);
    check(made.name === entry && safeEntry(made.name), `${shown}: zip entry ${made.name}, not ${entry}`);
  }
  // Documents whose folders would be one: "a/b" and "a\b", and names that
  // differ in case only, which a Windows unzip would put in one folder.
  const same = zipEntries(['a/b.89T', 'a\\b.89T', 'A_B.89T', 'a_b (2).89T'].map((name) => (
    { name, files: [{ name: 'LOG.TXT' }] })));
  const folders = same.map((entry) => entry.name.split('/')[0]);
  check(new Set(folders.map((folder) => folder.toLowerCase())).size === folders.length,
        `folders of one name: ${folders.join(' | ')}`);
  check(folders[0] === 'a_b' && folders[1] === 'a_b (2)', `second folder of a name: ${folders.join(' | ')}`);
}

// Documents that fail in each way the page can meet, and the cause's words.
function failingDocuments(dir) {
  const group = path.join(dir, 'group.89G');
  if (spawnSync(makeDocuments, ['--group', group]).status !== 0) throw new Error('make-web-documents --group failed');
  const broken = Buffer.from(fs.readFileSync(group));
  broken[broken.indexOf('Introduction')] ^= 1;  // the checksum no longer matches
  const text = (body) => Buffer.from(body, 'latin1');
  return [
    ['E', text('abc\r\n'), 'nom trop court'],
    ['LIVRE.TXT', text('abc\r\n'), 'entrée .TXT refusée'],
    ['a.8/T', text('abc\r\n'), 'quatre derniers caractères'],
    ['.89T', text('abc\r\n'), 'pas de base'],
    ['LOG.89T', text('abc\r\n'), 'même fichier que le journal'],
    ['H.89T', text('**TI89**abc'), 'en-tête de calculatrice'],
    ['S.89T', text('**TI'), 'document de moins de 8 octets'],
    ['L.9XT', text('un #Llien\r\n'), 'lien #L non fermé'],
    ['N.9XT', text('x #C% y\r\n'), 'nombre qui ne tient pas'],
    ['G.9XT', text(`${'x'.repeat(40000)}\r\n`), 'ligne de plus de 32 766 octets'],
    ['B.89G', broken, 'variable incohérente : la somme de contrôle'],
  ];
}

async function checkCauses() {
  const { frenchCause, causeIn } = await importWeb('causes.js');
  const createCore = require(path.resolve(webDir, 'vel2lis.js'));
  const core = await createCore({ wasmBinary: fs.readFileSync(path.resolve(webDir, 'vel2lis.wasm')) });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vel2lis-words-'));
  try {
    for (const [name, bytes, words] of failingDocuments(dir)) {
      const { cause } = createCore.convertWith(core, name, bytes);
      const french = frenchCause(cause);
      check(cause !== '' && french !== null && french.includes(words), `${name}: "${cause}" in French "${french}"`);
      check(causeIn('en', cause) === cause && causeIn('fr', cause) === french, `${name}: the languages mixed`);
      // The place, up to the last ": " before the words, stays the core's.
      check(french && french.startsWith(cause.slice(0, cause.indexOf(': ') + 2)), `${name}: place lost in "${french}"`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  check(frenchCause('X.9XT:1: a cause never heard of') === null, 'an unknown cause is given a French');
  check(causeIn('fr', 'X.9XT:1: a cause never heard of') === 'X.9XT:1: a cause never heard of',
        'an unknown cause is not shown as it is');
}

(async () => {
  await checkNames();
  await checkCauses();
  console.log(failures === 0 ? 'words: every check passed' : `words: ${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
