// The page in Chromium, as a careless user and a phone meet it: files
// dropped anywhere on the page, made-up names in downloads and in the zip,
// the page opened from a file, a 360 px screen, the keyboard's focus, every
// request answered, a screen of many notices, 2,000 small files and the
// memory a 200 MB document takes.
//
//   node tests/web/browser_page_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS OUT_DIR
//
// VEL2LIS_WEB_NO_LARGE=1 leaves out the 200 MB document (for a page that
// would take gigabytes of a shared machine for it).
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
  const icon = await page.evaluate(() => {
    const link = document.querySelector('link[rel="icon"]');
    return link && link.getAttribute('href');
  });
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
    await page.waitForSelector('#done', { state: 'attached', timeout: 10000 });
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


// The bytes a link leads to, read in the page.
async function linkBytes(link) {
  const base64 = await link.evaluate(async (node) => {
    node.focus();  // its Blob URL is made then
    const bytes = new Uint8Array(await (await fetch(node.href)).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// Made-up names reach neither a folder of their own nor outside their
// document's: each download's name, and each entry of the zip, with the
// bytes the batch program writes for the same document.
async function checkNames(browser, url) {
  // The page's policy lets it fetch nothing but its own files: lifted here
  // so that this test can read what the links lead to.
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'fr-FR', bypassCSP: true });
  const page = await freshPage(context, url);
  const text = Buffer.from('Premier\r\nDeuxieme #U\r\n', 'latin1');
  const group = path.join(dir, 'BIBLIO.89G');
  // document, its bytes, then each file: its download's name and its entry
  const table = [
    ['a\\b.9XT', text, [['a_b.TXT', 'a_b/a_b.TXT'], ['a_b LOG.TXT', 'a_b/LOG.TXT']]],
    ['../x.9XT', text, [['___x.TXT', '___x/___x.TXT'], ['___x LOG.TXT', '___x/LOG.TXT']]],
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
    const links = await results[i].$$('a[download]');
    const names = [];
    for (const link of links) {
      const downloadName = await link.getAttribute('download');
      names.push(downloadName);
      const wanted = files.find(([fileName]) => fileName === downloadName);
      if (wanted) wantedEntries.set(wanted[1], await linkBytes(link));
    }
    // The browser downloads under that name (a few tried: the browser
    // stops downloading from one page after some ten).
    if (i < 2) {
      const [download] = await Promise.all([page.waitForEvent('download'), links[links.length - 1].click()]);
      check(download.suggestedFilename() === names[names.length - 1],
            `${name}: downloaded as ${download.suggestedFilename()}, not ${names[names.length - 1]}`);
    }
    const expected = files.map(([downloadName]) => downloadName);
    check(JSON.stringify(names) === JSON.stringify(expected), `${name}: downloads ${names.join(' | ')}, not ${expected.join(' | ')}`);
    // A name the file system takes: the same files as the batch program's.
    if (!/[\\/]/.test(name)) {
      const contents = (list) => list.map((bytes) => masked(bytes)).sort();
      const batchFiles = [...runBatch(batch, bytes, name, {}).files.values()];
      const pageFiles = files.map(([, entry]) => wantedEntries.get(entry)).filter(Boolean);
      check(JSON.stringify(contents(pageFiles)) === JSON.stringify(contents(batchFiles)),
            `${name}: the files differ from the batch program's`);
    }
  }
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
  const entries = storedZipEntries(fs.readFileSync(await download.path()));
  const got = [...entries.keys()].sort();
  const expected = [...wantedEntries.keys()].sort();
  check(JSON.stringify(got) === JSON.stringify(expected), `zip entries ${got.join(' | ')}, not ${expected.join(' | ')}`);
  for (const [entry, bytes] of wantedEntries) {
    check(entries.has(entry) && entries.get(entry).equals(bytes), `zip: ${entry} is not its download's bytes`);
  }
  await context.close();
}

// Opened from a file, the page cannot load its core: it says what to do,
// in its language, and takes no file it could not convert.
async function checkFromFile(browser, locale, words) {
  const context = await browser.newContext({ locale });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`file://${path.join(root, 'build/web/index.html')}`);
  await page.waitForSelector('#problem:not([hidden])', { timeout: 10000 }).catch(() => {});
  const told = await page.evaluate(() => {
    const problem = document.getElementById('problem');
    return problem && !problem.hidden ? problem.textContent : '';
  });
  check(words.every((word) => told.includes(word)), `opened from a file (${locale}): told "${told}"`);
  await page.setInputFiles('#files', example);
  await page.waitForTimeout(300);
  check((await page.$$('.result')).length === 0, `opened from a file (${locale}): a file was taken`);
  check(errors.length === 0, `opened from a file (${locale}): page errors ${errors.join(' / ')}`);
  await context.close();
}

// On a 360 px phone every screen shows its 80 columns whole (a row of 80
// characters fits its box), at 6 px at least; on a wide screen the font
// keeps its full size.
async function checkScreenWidths(browser, url, width, documents) {
  const context = await browser.newContext({ viewport: { width, height: 740 }, locale: 'fr-FR' });
  const page = await freshPage(context, url);
  await page.setInputFiles('#files', documents);
  await page.waitForSelector('#done', { state: 'attached' });
  const screens = await page.$$eval('.result .screen', (nodes) => nodes.map((node) => {
    node.scrollIntoView();
    const style = getComputedStyle(node);
    const room = node.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const scroll = node.scrollWidth;
    const row = document.createElement('span');
    row.textContent = 'M'.repeat(80);
    node.prepend(row);
    const rowWidth = row.getBoundingClientRect().width;
    row.remove();
    return { font: parseFloat(style.fontSize), room, rowWidth, scroll, client: node.clientWidth };
  }));
  check(screens.length === documents.length, `${width} px: ${screens.length} screens`);
  for (const screen of screens) {
    check(screen.rowWidth <= screen.room, `${width} px: a row of 80 columns does not fit ${JSON.stringify(screen)}`);
    check(screen.font >= 6 && screen.scroll <= screen.client, `${width} px: screen ${JSON.stringify(screen)}`);
    if (width >= 1000) check(screen.font === 13, `${width} px: font ${screen.font} px`);
  }
  const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
  check(pageWidth <= width, `at ${width} px the page is ${pageWidth} px wide`);
  await page.screenshot({ path: path.join(outDir, `page-screens-${width}.png`) });
  await context.close();
}

// A document of many notices: its screen keeps the last 2,000 rows, under
// a line that says, in the page's language, how many it did not keep.
async function checkKeptRows(context, url, documentPath) {
  const page = await freshPage(context, url);
  await page.setInputFiles('#files', documentPath);
  await page.waitForSelector('#done', { state: 'attached', timeout: 120000 });
  const screen = () => page.$eval('.result .screen', (node) => ({
    rows: node.textContent.split('\n').length,
    dropped: node.querySelector('.dropped') ? node.querySelector('.dropped').textContent : '',
  }));
  const french = await screen();
  const count = Number(french.dropped.replace(/\D/g, ''));
  check(french.rows === 2001 && count > 0 && /non gardée/.test(french.dropped),
        `many notices: ${french.rows} rows shown, "${french.dropped}"`);
  await page.click('#language');
  const english = await screen();
  check(/not kept/.test(english.dropped) && Number(english.dropped.replace(/\D/g, '')) === count,
        `many notices in English: "${english.dropped}"`);
  await page.close();
}

// 2,000 files of 4 to 8 KB chosen at once, every one converted as the batch
// program converts it (a few compared). The aim is 4 s; only a clear fall
// fails here, as the machine may be loaded.
async function checkManySmall(context, url, smallDir) {
  const files = fs.readdirSync(smallDir).sort().map((name) => path.join(smallDir, name));
  const page = await freshPage(context, url);
  await page.evaluate(() => {
    document.getElementById('files').addEventListener('change', () => { window.chosenAt = performance.now(); });
    new MutationObserver(() => {
      if (document.getElementById('done') && !window.doneAt) window.doneAt = performance.now();
    }).observe(document.body, { childList: true });
  });
  await page.setInputFiles('#files', files);
  await page.waitForSelector('#done', { state: 'attached', timeout: 300000 });
  const seconds = (await page.evaluate(() => window.doneAt - window.chosenAt)) / 1000;
  console.log(`${files.length} files of 4 to 8 KB: ${seconds.toFixed(2)} s from choosing them to done`);
  const states = await page.$$eval('.result', (nodes) => nodes.map((node) => node.dataset.state));
  check(states.length === files.length && states.every((state) => state === 'converted'),
        `small files: ${states.filter((state) => state === 'converted').length} of ${files.length} converted`);
  for (const index of [0, 777, files.length - 1]) {
    const name = path.basename(files[index]);
    const link = await page.$(`.result[data-name="${name}"] a[data-path="${name.slice(0, -4)}.TXT"]`);
    if (!check(link !== null, `small files: ${name} has no output`)) continue;
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const expected = runBatch(batch, fs.readFileSync(files[index]), name, {}).files.get(`${name.slice(0, -4)}.TXT`);
    check(masked(fs.readFileSync(await download.path())) === masked(expected), `small files: ${name} differs`);
  }
  check(seconds <= 10, `2,000 small files took ${seconds.toFixed(1)} s`);
  // Idle again, the page keeps one worker for the next file, no more.
  await page.waitForTimeout(1500);
  check(page.workers().length === 1, `idle after small files: ${page.workers().length} workers`);
  await page.close();
}

// A 200 MB document, of many notices or typical: the browser's memory grows
// by at most 1 GB over the idle page's while it converts.
async function checkLargeMemory(context, server, documentPath, kind) {
  const page = await freshPage(context, server.url);
  const pids = browserProcesses(server.pid);
  const baseline = residentMemory(pids);
  let peak = baseline;
  const sampler = setInterval(() => { peak = Math.max(peak, residentMemory(pids)); }, 20);
  const started = Date.now();
  await page.setInputFiles('#files', documentPath);
  await page.waitForSelector('#done', { state: 'attached', timeout: 600000 });
  clearInterval(sampler);
  const state = await page.getAttribute('.result', 'data-state');
  const size = fs.statSync(documentPath).size;
  console.log(`${(size / 1e6).toFixed(0)} MB document (${kind}): ${state} in ` +
              `${((Date.now() - started) / 1000).toFixed(1)} s, the browser's memory grew by ` +
              `${((peak - baseline) / 1e6).toFixed(0)} MB at most`);
  check(state === 'converted', `200 MB document: ${state}`);
  // All of it converted: an output about as large as the document.
  const outputText = await page.textContent('.result a[data-path="LARGE.TXT"]');
  const outputSize = Number(/\((\d+) /.exec(outputText || '')?.[1]);
  check(outputSize > 0.8 * size, `200 MB document: output "${outputText}" for ${size} bytes`);
  check(peak - baseline <= 1e9, `200 MB document: the browser's memory grew by ${((peak - baseline) / 1e6).toFixed(0)} MB`);
  await page.close();
}

(async () => {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'small'), { recursive: true });
  make('--group', path.join(dir, 'BIBLIO.89G'));
  make('--log-heavy', '5', path.join(dir, 'NOTICES.9XT'));
  make('--small', '2000', path.join(dir, 'small'));
  const expected = runBatch(batch, fs.readFileSync(example), 'LIVRE.89T', {}).files;
  const server = await serve();
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'fr-FR' });
    // A check that cannot go on (a result that never comes) fails alone.
    const attempt = async (what, run) => {
      try {
        await run();
      } catch (error) {
        problems.push(`${what}: ${error.message.split('\n')[0]}`);
      }
    };
    await attempt('requests and tagline', () => checkRequestsAndTagline(context, server.url));
    await attempt('focus', () => checkFocusOutline(context, server.url));
    await attempt('drops', () => checkDropAnywhere(context, server.url, expected));
    await attempt('names', () => checkNames(browser, server.url));
    await attempt('from a file', () => checkFromFile(browser, 'fr-FR',
                                                     ['Ouverte depuis un fichier', 'http.server', 'un seul fichier']));
    await attempt('from a file', () => checkFromFile(browser, 'en-GB', ['Opened from a file', 'http.server', 'one-file page']));
    for (const width of [360, 1280]) {
      await attempt(`${width} px`, () => checkScreenWidths(browser, server.url, width,
                                                          [example, path.join(dir, 'BIBLIO.89G')]));
    }
    await attempt('kept rows', () => checkKeptRows(context, server.url, path.join(dir, 'NOTICES.9XT')));
    await attempt('small files', () => checkManySmall(context, server.url, path.join(dir, 'small')));
    fs.rmSync(path.join(dir, 'small'), { recursive: true, force: true });
    // Each kind of document, one after the other (one on the disk at a time).
    for (const kind of process.env.VEL2LIS_WEB_NO_LARGE === '1' ? [] : ['--log-heavy', '--large']) {
      make(kind, '200', path.join(dir, 'LARGE.9XT'));
      await attempt(`200 MB ${kind}`, () => checkLargeMemory(context, server, path.join(dir, 'LARGE.9XT'), kind));
      fs.rmSync(path.join(dir, 'LARGE.9XT'));
    }
  } finally {
    await browser.close();
    server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  for (const problem of problems) console.log(`FAIL ${problem}`);
  console.log(problems.length === 0 ? 'the page as users meet it: every check passed' : `${problems.length} checks failed`);
  process.exit(problems.length === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
