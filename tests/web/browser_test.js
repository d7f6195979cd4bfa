// The web page in a real browser: the system's Chromium, headless, driven by
// playwright-core. The page is served by tools/serve-web; the example, a
// group, a failing document and a 20 MB document are set on #files; once
// #done is there, every download's bytes (and the zip's) must be the batch
// program's, dates masked. The example is also converted with the keyboard
// alone, dropped on the page, and with the log in UTF-8 chosen (against
// --log-utf8). Screenshots at 1280 and 360 px go to OUT_DIR; the
// load time, the page's weight, the speed on the 20 MB document and the
// memory it took are printed.
//
//   node tests/web/browser_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS OUT_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { masked, difference, runBatch } = require('./compare.js');
const { storedZipEntries } = require('./zip.js');
const { serve, browserProcesses, residentMemory } = require('./browser_support.js');

const [batch, makeDocuments, outDir] = process.argv.slice(2).map((arg) => path.resolve(arg));
if (!outDir) {
  console.error('usage: node browser_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS OUT_DIR');
  process.exit(2);
}
const root = path.resolve(__dirname, '../..');
const { chromium } = require(require.resolve('playwright-core', { paths: [path.join(outDir, 'node')] }));
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const largeMegabytes = 20;

const problems = [];
const check = (ok, what) => {
  if (!ok) problems.push(what);
  return ok;
};

// ---- The documents and what the batch program makes of them.
function writeDocuments() {
  const dir = path.join(outDir, 'documents');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(root, 'examples/LIVRE.89T'), path.join(dir, 'LIVRE.89T'));
  const made = (...args) => spawnSync(makeDocuments, args, { stdio: 'inherit' }).status === 0;
  if (!made('--group', path.join(dir, 'BIBLIO.89G'))) throw new Error('make-web-documents --group failed');
  if (!made('--large', String(largeMegabytes), path.join(dir, 'GRAND.9XT'))) throw new Error('--large failed');
  fs.writeFileSync(path.join(dir, 'ECHEC.9XT'), 'Premier\r\nDeuxieme #U\r\nTroisieme #Lnon ferme\r\nQuatrieme\r\n');
  return ['LIVRE.89T', 'BIBLIO.89G', 'ECHEC.9XT', 'GRAND.9XT'].map((name) => path.join(dir, name));
}

// The batch program's files under the page's names (a group's STEM/ dropped).
function expectedFiles(documentPath, choices = {}) {
  const name = path.basename(documentPath);
  const run = runBatch(batch, fs.readFileSync(documentPath), name, choices);
  const files = new Map();
  for (const [file, bytes] of run.files) files.set(file.replace(`${name.slice(0, -4)}/`, ''), bytes);
  return { status: run.status, files, places: run.places, causes: run.causes };
}

// A link's file as the browser downloads it when the link is followed.
async function downloaded(page, link) {
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  const wanted = await link.getAttribute('download');
  check(download.suggestedFilename() === wanted, `download named ${download.suggestedFilename()}, not ${wanted}`);
  return fs.readFileSync(await download.path());
}

// ---- The checks.
async function checkResult(page, result, documentPath, expected) {
  const name = path.basename(documentPath);
  const state = await result.getAttribute('data-state');
  check(state === (expected.status === 0 ? 'converted' : 'failed'), `${name}: data-state ${state}`);
  const links = await result.$$('a[download]');
  const offered = new Map();
  for (const link of links) {
    offered.set(await link.getAttribute('data-path'), await downloaded(page, link));
  }
  // A failed text's output is not offered: what was written is not the whole.
  const wanted = new Map([...expected.files].filter(([file]) => expected.status === 0 || file === 'LOG.TXT'));
  for (const file of new Set([...wanted.keys(), ...offered.keys()])) {
    if (!check(wanted.has(file) && offered.has(file), `${name}: ${file} offered ${offered.has(file)}`)) continue;
    const want = masked(wanted.get(file));
    const got = masked(offered.get(file));
    check(want === got, `${name}: ${file} differs ${difference(want, got)}`);
  }
  if (expected.status !== 0) await checkCause(page, result, name, expected);
  return offered;
}

// A failure's cause in the page's language: in French, at the batch
// program's place and not in its English words; in English, the batch
// program's own.
async function checkCause(page, result, name, expected) {
  const cause = () => result.$eval('.cause', (node) => node.textContent);
  const english = expected.causes[0];
  const wasFrench = (await page.getAttribute('html', 'lang')) === 'fr';
  if (!wasFrench) await page.click('#language');
  const french = await cause();
  check(french.startsWith(`Cause : ${expected.places[0]} `) && !french.includes(english.slice(expected.places[0].length)),
        `${name}: French cause "${french}", batch "${english}"`);
  await page.click('#language');
  const shown = await cause();
  check(shown === `Cause: ${english}`, `${name}: English cause "${shown}", batch "${english}"`);
  if (wasFrench) await page.click('#language');
}

// The zip is made when its button is pressed, its CRC-32s taken then: the
// reader here refuses any entry whose CRC-32 is not its bytes'.
async function checkZip(page, offeredByDocument) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
  check(download.suggestedFilename() === 'vel2lis.zip', `zip downloaded as ${download.suggestedFilename()}`);
  const zip = fs.readFileSync(await download.path());
  const entries = storedZipEntries(zip);
  let count = 0;
  for (const [name, offered] of offeredByDocument) {
    for (const [file, bytes] of offered) {
      ++count;
      const entry = entries.get(`${name.slice(0, -4)}/${file}`);
      check(entry !== undefined && entry.equals(bytes), `zip: ${name.slice(0, -4)}/${file} missing or different`);
    }
  }
  check(entries.size === count, `zip: ${entries.size} entries, ${count} files offered`);
}

// The example converted and its output downloaded with the keyboard alone:
// Tab to the file chooser, Space opens it; Tab to the first link, Enter.
async function checkKeyboard(page, documentPath, expected) {
  const reached = [];
  const tabTo = async (wanted) => {
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      reached.push(at);
      if (at === wanted) return true;
    }
    return check(false, `Tab never reaches ${wanted} (reached ${reached.join(' ')})`);
  };
  // Listening first, before the Tab presses: the browser opens its own
  // dialog if the key comes before it is told that the test takes the choice.
  const choosing = page.waitForEvent('filechooser');
  choosing.catch(() => {});  // told below, when it matters
  if (!(await tabTo('files'))) return;
  const [chooser] = await Promise.all([choosing, page.keyboard.press('Space')]);
  await chooser.setFiles(documentPath);
  await page.waitForSelector('#done', { state: 'attached' });
  if (!(await tabTo('A'))) return;
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  const name = download.suggestedFilename();
  const bytes = fs.readFileSync(await download.path());
  check(expected.files.has(name) && masked(expected.files.get(name)) === masked(bytes),
        `keyboard: ${name} downloaded with Enter differs from the batch program's`);
  check(reached.includes('language') && reached.includes('lineFeeds'), `Tab skips controls: ${reached.join(' ')}`);
}

// The example, the group and the failing document with the log in UTF-8
// chosen: each LOG.TXT must be the batch program's --log-utf8 log.
async function checkLogInUtf8(context, url, documents) {
  const page = await context.newPage();
  await page.goto(url);
  await page.check('#logInUtf8');
  await page.setInputFiles('#files', documents);
  await page.waitForSelector('#done', { state: 'attached', timeout: 300000 });
  for (const documentPath of documents) {
    const name = path.basename(documentPath);
    const result = await page.$(`.result[data-name="${name}"]`);
    if (!check(result !== null, `log in UTF-8: ${name}: no .result`)) continue;
    const expected = expectedFiles(documentPath, { logInUtf8: true });
    check(!expected.files.get('LOG.TXT').includes(13), `${name}: the batch program's --log-utf8 log has a CR`);
    await checkResult(page, result, documentPath, expected);
  }
  await page.close();
}

// The example dropped on the page instead of chosen.
async function checkDrop(page, documentPath, expected) {
  const name = path.basename(documentPath);
  await page.evaluate(({ fileName, base64 }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], fileName));
    const drop = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      drop.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, { fileName: name, base64: fs.readFileSync(documentPath).toString('base64') });
  await page.waitForSelector('#done', { state: 'attached' });
  const result = await page.$(`.result[data-name="${name}"]`);
  if (check(result !== null, `dropped ${name}: no .result`)) await checkResult(page, result, documentPath, expected);
}

// A document chosen once the page has finished and stood idle, as someone
// converting another book later would: from the second such choice on, it
// goes to a worker that the page made meanwhile, and must convert as the
// first did.
async function checkChosenLater(page, documentPath, expected) {
  await page.waitForTimeout(1500);
  await page.setInputFiles('#files', [documentPath]);
  await page.waitForSelector('#done', { state: 'attached' });
  const results = await page.$$(`.result[data-name="${path.basename(documentPath)}"]`);
  if (check(results.length > 0, `chosen later: ${path.basename(documentPath)}: no .result`)) {
    await checkResult(page, results[results.length - 1], documentPath, expected);
  }
}

// A worker that cannot make its core (its instance refused, as a browser
// short of memory would): each chosen document fails once, in words, and
// the page still reaches #done.
async function checkCoreNotMade(context, url, documents) {
  const page = await context.newPage();
  await page.route('**/vel2lis.js', async (route) => {
    const script = await (await route.fetch()).text();
    const refused = script.replace('WebAssembly.instantiate(wasmModule, imports)',
                                   "Promise.reject(new Error('no instance'))");
    check(refused !== script, 'core not made: the script no longer makes its instance as this test expects');
    await route.fulfill({ body: refused, contentType: 'text/javascript' });
  });
  await page.goto(url);
  await page.setInputFiles('#files', documents);
  await page.waitForSelector('#done', { state: 'attached', timeout: 30000 });
  const states = await page.$$eval('.result', (nodes) => nodes.map((node) => node.dataset.state));
  check(states.length === documents.length && states.every((state) => state === 'failed'),
        `core not made: results ${states.join(' ')}`);
  const causes = await page.$$eval('.result .cause', (nodes) => nodes.map((node) => node.textContent));
  check(causes.length === documents.length && causes.every((cause) => cause.includes('no instance')),
        `core not made: causes ${causes.join(' / ')}`);
  const status = await page.textContent('#status');
  check(status.includes(`0 converti(s), ${documents.length} en échec`), `core not made: status "${status}"`);
  await page.close();
}

async function checkLanguages(page) {
  const french = await page.textContent('#private');
  await page.click('#language');
  const english = await page.textContent('#private');
  check(/never leave your computer/.test(english) && /ne quittent jamais/.test(french),
        `privacy line: "${french}" / "${english}"`);
  check((await page.getAttribute('html', 'lang')) === 'en', 'English chosen but lang is not en');
  await page.click('#language');
}

async function loadFigures(page) {
  return page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    const resources = performance.getEntriesByType('resource');
    const wasm = resources.find((entry) => entry.name.endsWith('.wasm'));
    const weight = [navigation, ...resources].reduce((sum, entry) => sum + entry.encodedBodySize, 0);
    return { load: navigation.loadEventEnd, wasm: wasm ? wasm.responseEnd : NaN, weight };
  });
}

// One conversion of the document alone on a fresh page: from choosing it
// to #done, the core's own conversion time, and how much the browser's
// memory grew at most meanwhile.
async function timedRun(context, url, documentPath, serverPid) {
  const page = await context.newPage();
  await page.goto(url);
  // Once the page has compiled and warmed up the core, which it does on its own.
  await page.waitForSelector('html[data-core="ready"]', { state: 'attached' });
  // The worker runs in the page's process: no process starts meanwhile.
  const pids = browserProcesses(serverPid);
  const baseline = residentMemory(pids);
  let peak = baseline;
  const sampler = setInterval(() => {
    peak = Math.max(peak, residentMemory(pids));
  }, 20);
  // Timed in the page, so that the sampling here does not count.
  await page.evaluate(() => {
    document.getElementById('files').addEventListener('change', () => {
      window.chosenAt = performance.now();
    });
    new MutationObserver(() => {
      if (document.getElementById('done') && !window.doneAt) window.doneAt = performance.now();
    }).observe(document.body, { childList: true });
  });
  await page.setInputFiles('#files', [documentPath]);
  await page.waitForSelector('#done', { state: 'attached', timeout: 300000 });
  clearInterval(sampler);
  const seconds = (await page.evaluate(() => window.doneAt - window.chosenAt)) / 1000;
  const core = Number(await page.getAttribute('.result', 'data-milliseconds')) / 1000;
  await page.close();
  return { seconds, core, memory: peak - baseline };
}

function linuxSeconds(documentPath) {
  const dir = fs.mkdtempSync(path.join(outDir, 'linux-'));
  const started = process.hrtime.bigint();
  spawnSync('taskset', ['-c', '0', batch, '-q', '-j', '1', '-o', dir, documentPath], { stdio: 'ignore' });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.rmSync(dir, { recursive: true, force: true });
  return seconds;
}

// The best of three runs each, the page's and the Linux program's in turn
// so that both see the same load on the machine; the memory is the most
// any run took.
async function checkSpeedAndMemory(context, server, documentPath) {
  const runs = [];
  const linux = [];
  for (let i = 0; i < 3; ++i) {
    runs.push(await timedRun(context, server.url, documentPath, server.pid));
    linux.push(linuxSeconds(documentPath));
  }
  const best = (values) => Math.min(...values);
  if (process.env.VEL2LIS_WEB_RUNS) console.log(JSON.stringify({ runs, linux }));
  const page = best(runs.map((run) => run.seconds));
  const core = best(runs.map((run) => run.core));
  const native = best(linux);
  const memory = Math.max(...runs.map((run) => run.memory));
  const size = fs.statSync(documentPath).size;
  console.log(`${largeMegabytes} MB document: Linux program (one thread) ${native.toFixed(3)} s; ` +
              `the core in the worker ${core.toFixed(3)} s (${(native / core).toFixed(2)} x its speed); ` +
              `the page from choosing to done ${page.toFixed(3)} s (${(native / page).toFixed(2)} x)`);
  console.log(`browser memory grew by ${(memory / 1e6).toFixed(0)} MB at most: ` +
              `${(memory / size).toFixed(2)} x the document's size`);
  // The aim is 0.3 x. The file is read and the download Blobs are made on
  // the page's thread beside the conversion, but the browser's own threads
  // share the processors, and on a loaded machine it measures from 0.2 to
  // 0.5 x: only a clear fall fails here.
  check(native / core >= 0.15, `the core converts at ${(native / core).toFixed(2)} x the Linux program's speed`);
  // The aim is 1.5 x: what the page adds to the core's time (reading the
  // file, making the downloads, drawing the result) mostly overlaps it.
  check(page <= 2 * core, `the page from choosing to done takes ${(page / core).toFixed(2)} x the core's time`);
  // The aim is about 3 x (measured from 2.4 to 3.2 x, depending on when the
  // engine frees what it read); a second whole copy of the document or of
  // its output would pass 3.5 x.
  check(memory <= 3.5 * size, `browser memory grew by ${(memory / size).toFixed(2)} x the document's size`);
}

(async () => {
  const documents = writeDocuments();
  const expected = new Map(documents.map((documentPath) => [documentPath, expectedFiles(documentPath)]));
  const server = await serve();
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  try {
    // No service worker: its cache would answer the requests that the checks
    // below change on their way (tests/web/release_test.js tries it offline).
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'fr-FR',
                                               serviceWorkers: 'block' });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.goto(server.url);
    await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('.wasm')));
    const load = await loadFigures(page);
    check(load.load < 1000 && load.wasm < 1000, `page loaded in ${load.load} ms, the core in ${load.wasm} ms`);
    check(load.weight <= 1024 * 1024, `page weighs ${load.weight} bytes`);
    await checkLanguages(page);

    await page.setInputFiles('#files', documents);
    await page.waitForSelector('#done', { state: 'attached', timeout: 300000 });
    const offeredByDocument = new Map();
    for (const documentPath of documents) {
      const name = path.basename(documentPath);
      const result = await page.$(`.result[data-name="${name}"]`);
      if (!check(result !== null, `${name}: no .result`)) continue;
      offeredByDocument.set(name, await checkResult(page, result, documentPath, expected.get(documentPath)));
    }
    await checkZip(page, offeredByDocument);
    await page.screenshot({ path: path.join(outDir, 'page-1280.png'), fullPage: true });
    await page.setViewportSize({ width: 360, height: 740 });
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check(width <= 360, `at 360 px the page is ${width} px wide`);
    await page.screenshot({ path: path.join(outDir, 'page-360.png'), fullPage: false });

    // Once loaded, the page needs no network: this one converts offline.
    const keyboard = await context.newPage();
    await keyboard.goto(server.url);
    await keyboard.waitForSelector('html[data-core="ready"]', { state: 'attached' });
    await context.setOffline(true);
    await checkKeyboard(keyboard, documents[0], expected.get(documents[0]));
    await context.setOffline(false);
    await keyboard.close();
    const dropped = await context.newPage();
    await dropped.goto(server.url);
    await checkDrop(dropped, documents[0], expected.get(documents[0]));
    for (const later of documents.slice(1, 3)) await checkChosenLater(dropped, later, expected.get(later));
    await dropped.close();
    await checkLogInUtf8(context, server.url, documents.slice(0, 3));
    await checkCoreNotMade(context, server.url, documents.slice(0, 3));

    console.log(`load ${load.load.toFixed(0)} ms (core compiled at ${load.wasm.toFixed(0)} ms), ` +
                `weight ${load.weight} bytes`);
    await checkSpeedAndMemory(context, server, documents[documents.length - 1]);
  } finally {
    await browser.close();
    server.stop();
  }
  for (const problem of problems) console.log(`FAIL ${problem}`);
  console.log(problems.length === 0 ? 'the page in Chromium: every check passed' : `${problems.length} checks failed`);
  process.exit(problems.length === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
