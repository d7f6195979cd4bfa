// The page as it is handed over, in a real Chromium (headless, playwright-
// core): the page in one file opened as file:// with the network off, and
// the served page's folder served, loaded, the server stopped, the page
// reloaded and used again; then a new build of that folder must replace
// what its service worker keeps. Each converts the example, a group and a
// failing document, and every download must be the batch program's, dates
// masked.
// Every request the pages make must stay inside them (file:, data:, blob:,
// or the page's own server), and no content security policy may be broken.
//
//   node tests/web/release_test.js BATCH_PROGRAM MAKE_WEB_DOCUMENTS ONE_FILE.html WEB_FOLDER NODE_DIR VERSION
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { spawnSync } = require('child_process');
const { masked, difference, runBatch } = require('./compare.js');

const [batch, makeDocuments, oneFile, webFolder, nodeDir] = process.argv.slice(2, 7).map((arg) => path.resolve(arg));
const version = process.argv[7];
if (!version) {
  console.error('usage: node release_test.js BATCH MAKE_WEB_DOCUMENTS ONE_FILE.html WEB_FOLDER NODE_DIR VERSION');
  process.exit(2);
}
const root = path.resolve(__dirname, '../..');
const { chromium } = require(require.resolve('playwright-core', { paths: [nodeDir] }));

const problems = [];
const check = (ok, what) => {
  if (!ok) problems.push(what);
  return ok;
};

function writeDocuments(dir) {
  fs.copyFileSync(path.join(root, 'examples/LIVRE.89T'), path.join(dir, 'LIVRE.89T'));
  if (spawnSync(makeDocuments, ['--group', path.join(dir, 'BIBLIO.89G')], { stdio: 'inherit' }).status !== 0) {
    throw new Error('make-web-documents --group failed');
  }
  fs.writeFileSync(path.join(dir, 'ECHEC.9XT'), 'Premier\r\nDeuxieme #U\r\nTroisieme #Lnon ferme\r\nQuatrieme\r\n');
  return ['LIVRE.89T', 'BIBLIO.89G', 'ECHEC.9XT'].map((name) => path.join(dir, name));
}

// The batch program's files under the page's names (a group's STEM/ dropped).
function expectedFiles(documentPath) {
  const name = path.basename(documentPath);
  const run = runBatch(batch, fs.readFileSync(documentPath), name);
  const files = new Map();
  for (const [file, bytes] of run.files) files.set(file.replace(`${name.slice(0, -4)}/`, ''), bytes);
  return { status: run.status, files };
}

// Watches a page: the requests it makes and the policy it breaks.
function watch(page, allowed, label) {
  page.on('request', (request) => {
    const url = request.url();
    check(allowed.some((start) => url.startsWith(start)), `${label}: a request leaves the page: ${url.slice(0, 80)}`);
  });
  page.on('console', (message) => {
    if (/Content Security Policy|Refused to/i.test(message.text())) {
      check(false, `${label}: ${message.text().slice(0, 200)}`);
    }
  });
  page.on('pageerror', (error) => check(false, `${label}: ${error.message}`));
}

// Chooses the documents, waits for #done and compares every download.
async function convertAndCompare(page, documents, label) {
  await page.setInputFiles('#files', documents);
  await page.waitForSelector('#done', { state: 'attached', timeout: 120000 });
  for (const documentPath of documents) {
    const name = path.basename(documentPath);
    const expected = expectedFiles(documentPath);
    const result = await page.$(`.result[data-name="${name}"]`);
    if (!check(result !== null, `${label}: ${name}: no .result`)) continue;
    const state = await result.getAttribute('data-state');
    check(state === (expected.status === 0 ? 'converted' : 'failed'), `${label}: ${name}: data-state ${state}`);
    const wanted = new Map([...expected.files].filter(([file]) => expected.status === 0 || file === 'LOG.TXT'));
    const offered = new Map();
    for (const link of await result.$$('a[download]')) {
      const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
      offered.set(await link.getAttribute('data-path'), fs.readFileSync(await download.path()));
    }
    for (const file of new Set([...wanted.keys(), ...offered.keys()])) {
      if (!check(wanted.has(file) && offered.has(file), `${label}: ${name}: ${file} offered ${offered.has(file)}`)) {
        continue;
      }
      const want = masked(wanted.get(file));
      const got = masked(offered.get(file));
      check(want === got, `${label}: ${name}: ${file} differs ${difference(want, got)}`);
    }
  }
}

async function checkFooter(page, label) {
  const footer = await page.$eval('footer', (node) => node.textContent);
  check(footer.includes(`vel2lis ${version}`) && footer.includes('MIT'), `${label}: footer "${footer.trim()}"`);
}

// The page in one file, copied alone into an empty folder, opened offline.
async function checkOneFile(browser, documents) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vel2lis-one-file-'));
  try {
    const copy = path.join(dir, path.basename(oneFile));
    fs.copyFileSync(oneFile, copy);
    const context = await browser.newContext({ offline: true, locale: 'fr-FR' });
    const page = await context.newPage();
    watch(page, ['file://', 'data:', 'blob:'], 'one file');
    await page.goto(`file://${copy}`);
    await checkFooter(page, 'one file');
    await convertAndCompare(page, documents, 'one file');
    await context.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A static server of the folder, which can be stopped at once.
function serveFolder(folder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const wanted = new URL(request.url, 'http://x').pathname;
    const file = path.join(folder, wanted === '/' ? 'index.html' : path.normalize(wanted));
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      stop: () => new Promise((done) => {
        for (const socket of sockets) socket.destroy();
        server.close(done);
      }),
    }));
  });
}

// The served folder: loaded once, its service worker in charge; then the
// server stopped and the network cut, and the page reloaded and used.
async function checkServed(browser, documents) {
  const server = await serveFolder(webFolder);
  const context = await browser.newContext({ locale: 'fr-FR' });
  const page = await context.newPage();
  watch(page, [server.url, 'blob:'], 'served');
  await page.goto(server.url);
  const controlled = await page.evaluate(async () => {
    const inCharge = (async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
      }
      return true;
    })();
    return Promise.race([inCharge, new Promise((resolve) => setTimeout(() => resolve(false), 15000))]);
  });
  if (!check(controlled, 'served: no service worker controls the page within 15 s')) {
    await server.stop();
    await context.close();
    return;
  }
  await server.stop();
  await context.setOffline(true);
  check((await fetchFails(page, server.url)), 'served: the server still answers once stopped');
  await page.reload();
  await checkFooter(page, 'served, reloaded offline');
  await convertAndCompare(page, documents, 'served, reloaded offline');
  await context.close();
}

// Whether a request that the service worker does not keep fails.
async function fetchFails(page, url) {
  return page.evaluate(async (address) => {
    try {
      await fetch(`${address}not-kept-${Date.now()}`);
      return false;
    } catch {
      return true;
    }
  }, url);
}

// A new build put on the server replaces the kept files: the page the
// service worker keeps is the one served last, not the first one seen.
async function checkUpdate(browser) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vel2lis-update-'));
  fs.cpSync(webFolder, folder, { recursive: true });
  const server = await serveFolder(folder);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(server.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
    const renamed = worker.replace(/const cacheName = 'vel2lis-[^']*'/, "const cacheName = 'vel2lis-next-build'");
    if (!check(renamed !== worker, 'update: sw.js names no cache')) return;
    fs.writeFileSync(path.join(folder, 'sw.js'), renamed);
    const index = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(folder, 'index.html'), index.replace(`>${version}<`, '>next-build<'));
    // The browser looks for a new worker on navigation; it takes over once installed.
    await page.reload();
    await page.evaluate(() => new Promise((resolve) => {
      if (navigator.serviceWorker.controller && navigator.serviceWorker.controller.scriptURL) {
        navigator.serviceWorker.addEventListener('controllerchange', resolve);
        setTimeout(resolve, 10000);
      } else {
        resolve();
      }
    }));
    await server.stop();
    await context.setOffline(true);
    await page.reload();
    const shown = await page.$eval('#version', (node) => node.textContent);
    check(shown === 'next-build', `update: offline, the page kept shows version "${shown}", not the new build's`);
    const caches = await page.evaluate(() => caches.keys());
    check(caches.length === 1 && caches[0] === 'vel2lis-next-build', `update: caches left: ${caches.join(' ')}`);
  } finally {
    await context.close();
    await server.stop().catch(() => {});
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vel2lis-release-web-'));
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          args: ['--no-sandbox'] });
  try {
    const documents = writeDocuments(dir);
    await checkOneFile(browser, documents);
    await checkServed(browser, documents);
    await checkUpdate(browser);
  } catch (error) {
    check(false, String(error && error.stack || error));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (problems.length > 0) {
    for (const problem of problems) console.log(`FAIL: ${problem}`);
    process.exit(1);
  }
  console.log('the page in one file (file://, offline) and the served page reloaded offline: ' +
              'the example, a group and a failing document as the batch program converts them');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
