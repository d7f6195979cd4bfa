// The page in Chromium, as a careless user and a phone meet it: files
// dropped anywhere on the page, made-up names in downloads and in the zip,
// the page opened from a file, a 360 px screen, the keyboard's focus, every
// request answered, a screen of many notices, 2,000 small files and the
// memory a 200 MB document takes.
//
//   node tests/web/browser_page_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS OUT_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { masked, runBatch } = require('./compare.js');
const { storedZipEntries } = require('./zip.js');
const { serve, browserProcesses, residentMemory } = require('./browser_support.js');

const [batch, makeDocuments, outDir] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (!outDir) {
  console.error('usage: node browser_page_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS OUT_DIR');
  process.exit(2);
}
const root = path.resolve(__dirname, '../..');
const { chromium } = require(require.resolve('playwright-core', { paths: [path.join(outDir, 'node')] }));
const dir = path.join(outDir, 'page-documents');
const example = path.join(root, 'examples/LIVRE.89T');

const problems = [];
const check = (ok, what) => {
  if (!ok) problems.push(what);
  return ok;
};

function make(...args) {
  if (spawnSync(makeDocuments, args, { stdio: 'inherit' }).status !== 0) throw new Error(`make-web-documents ${args}`);
}

// Files set on the page by a drop on the element selected, made in the
// page from their names and bytes (names no file system would give).
async function dropFiles(page, selector, files) {
  return page.evaluate(({ selector, files }) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    const target = document.querySelector(selector);
    const prevented = {};
    for (const type of ['dragenter', 'dragover', 'drop']) {
      const event = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      prevented[type] = event.defaultPrevented;
    }
    return prevented;
  }, { selector, files: files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString('base64') })) });
}

async function freshPage(context, url) {
  const page = await context.newPage();
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.goto(url);
  await page.waitForSelector('html[data-core="ready"]', { state: 'attached' });
  return page;
}

// Every request of the page is answered (its icon is in the page), and the
// tagline names every extension the programs take, in both languages.
async function checkRequestsAndTagline(context, url) {
  const page = await context.newPage();
  const failed = [];
  page.on('requestfailed', (request) => failed.push(`${request.url()} (${request.failure().errorText})`));
  page.on('response', (response) => {
    if (response.status() >= 400) failed.push(`${response.url()} (${response.status()})`);
  });
  await page.goto(url);
  await page.waitForSelector('html[data-core="ready"]', { state: 'attached' });
  await page.waitForTimeout(500);
  check(failed.length === 0, `requests failed: ${failed.join(', ')}`);
  const icon = await page.getAttribute('link[rel="icon"]', 'href');
  check(icon && icon.startsWith('data:'), `the icon is ${icon}, not in the page`);
  for (let i = 0; i < 2; ++i) {
    const tagline = await page.textContent('#tagline');
    const missing = ['.89T', '.9XT', '.V2T', '.89G', '.9XG', '.V2G'].filter((ending) => !tagline.includes(ending));
    check(missing.length === 0, `tagline "${tagline}" lacks ${missing.join(' ')}`);
    await page.click('#language');
  }
  await page.close();
}

// The file chooser's box shows where the keyboard's focus is.
async function checkFocusOutline(context, url) {
  const page = await freshPage(context, url);
  const outline = () => page.$eval('#drop', (box) => {
    const style = getComputedStyle(box);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });
  const before = await outline();
  check(before.style === 'none' || before.width === 0, `the box has an outline before any focus: ${JSON.stringify(before)}`);
  let reached = false;
  for (let i = 0; i < 20 && !reached; ++i) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement.id === 'files');
  }
  const focused = await outline();
  check(reached && focused.style !== 'none' && focused.width >= 2,
        `the box's outline with the chooser focused: ${JSON.stringify(focused)} (reached ${reached})`);
  await page.close();
}

// Dropped beside the box, on the title or among the results, a file is
// converted and the browser does not open it; a drag of text is left alone.
async function checkDropAnywhere(context, url, expected) {
  const page = await freshPage(context, url);
  const bytes = fs.readFileSync(example);
  for (const [selector, name] of [['header h1', 'LIVRE.89T'], ['#private', 'livre.89t']]) {
    const prevented = await dropFiles(page, selector, [{ name, bytes }]);
    check(prevented.dragover && prevented.drop, `a drop on ${selector}: ${JSON.stringify(prevented)}`);
    await page.waitForSelector('#done', { state: 'attached' });
    const result = await page.$(`.result[data-name="${name}"]`);
    if (!check(result !== null, `dropped on ${selector}: no result`)) continue;
    check((await result.getAttribute('data-state')) === 'converted', `dropped on ${selector}: not converted`);
    const link = await result.$('a[data-path="LIVRE.TXT"], a[data-path="livre.TXT"]');
    if (!check(link !== null, `dropped on ${selector}: no output offered`)) continue;
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    check(masked(fs.readFileSync(await download.path())) === masked(expected.get('LIVRE.TXT')),
          `dropped on ${selector}: the output differs from the batch program's`);
  }
  const textDrag = await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.setData('text/plain', 'du texte');
    const event = new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true });
    document.querySelector('#private').dispatchEvent(event);
    return event.defaultPrevented;
  });
  check(!textDrag, 'a drag of text is taken as a drop of files');
  check(page.url() === url, `the page left for ${page.url()}`);
  await page.close();
}


// Made-up names reach neither a folder of their own nor outside their
// document's: each download's name, and each entry of the zip, with the
// bytes the batch program writes for the same document.
async function checkNames(context, url) {
  const page = await freshPage(context, url);
  const text = Buffer.from('Premier\r\nDeuxieme #U\r\n', 'latin1');
  const group = path.join(dir, 'BIBLIO.89G');
  // document, its bytes, then each file: its download's name and its entry
  const table = [
    ['a\\b.9XT', text, [['a_b.TXT', 'a_b/a_b.TXT'], ['a_b LOG.TXT', 'a_b/LOG.TXT']]],
    ['../x.9XT', text, [['.._x.TXT', '.._x/.._x.TXT'], ['.._x LOG.TXT', '.._x/LOG.TXT']]],
    ['/abs.9XT', text, [['_abs.TXT', '_abs/_abs.TXT'], ['_abs LOG.TXT', '_abs/LOG.TXT']]],
    ['BIBLIO.89G', fs.readFileSync(group), [['main_intro.TXT', 'BIBLIO/main/intro.TXT'],
      ['cours_chap1.TXT', 'BIBLIO/cours/chap1.TXT'], ['cours_chap2.TXT', 'BIBLIO/cours/chap2.TXT'],
      ['BIBLIO LOG.TXT', 'BIBLIO/LOG.TXT']]],
    ['biblio.89g', fs.readFileSync(group), [['main_intro.TXT', 'biblio (2)/main/intro.TXT'],
      ['cours_chap1.TXT', 'biblio (2)/cours/chap1.TXT'], ['cours_chap2.TXT', 'biblio (2)/cours/chap2.TXT'],
      ['biblio LOG.TXT', 'biblio (2)/LOG.TXT']]],
  ];
  await dropFiles(page, 'main', table.map(([name, bytes]) => ({ name, bytes })));
  await page.waitForSelector('#done', { state: 'attached' });
  const wantedEntries = new Map();
  const results = await page.$$('.result');
  check(results.length === table.length, `names: ${results.length} results for ${table.length} documents`);
  for (const [i, [name, bytes, files]] of table.entries()) {
    if (!results[i]) continue;
    const batchFiles = [...runBatch(batch, bytes, path.basename(name.replace(/\\/g, '_')), {}).files.values()];
    const links = await results[i].$$('a[download]');
    const names = [];
    for (const link of links) {
      const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
      names.push(download.suggestedFilename());
      const wanted = files.find(([downloadName]) => downloadName === download.suggestedFilename());
      if (wanted) wantedEntries.set(wanted[1], fs.readFileSync(await download.path()));
    }
    const expected = files.map(([downloadName]) => downloadName);
    check(JSON.stringify(names) === JSON.stringify(expected), `${name}: downloads ${names.join(' | ')}, not ${expected.join(' | ')}`);
    check(batchFiles.length === files.length, `${name}: the batch program writes ${batchFiles.length} files`);
  }
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
  const entries = storedZipEntries(fs.readFileSync(await download.path()));
  const got = [...entries.keys()].sort();
  const expected = [...wantedEntries.keys()].sort();
  check(JSON.stringify(got) === JSON.stringify(expected), `zip entries ${got.join(' | ')}, not ${expected.join(' | ')}`);
  for (const [entry, bytes] of wantedEntries) {
    check(entries.has(entry) && entries.get(entry).equals(bytes), `zip: ${entry} is not its download's bytes`);
  }
  await page.close();
}
