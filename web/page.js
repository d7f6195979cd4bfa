// The page: the chosen documents each converted in a worker, their results
// shown as they finish, and the zip of them all offered.
import { Entry, element, failedRun } from './results.js';
import { firstSliceBytes, sendSlices } from './slices.js';
import { pageLanguage, say, setPageLanguage } from './texts.js';
import { fitScreens } from './screens.js';
import { giveBack, keepWorkerReady, takeReadyWorker, useCore, warmUpFirstWorker } from './workers.js';
import { downloadZip, offerZip } from './zip-offer.js';

const entries = [];
let running = 0;
const queue = [];
let mostAtOnce = 1;
let smallAtOnce = 1;

function applyLanguage() {
  document.documentElement.lang = pageLanguage();
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = say(node.dataset.text);
  const button = document.getElementById('language');
  button.textContent = say('language');
  button.lang = say('languageCode');
  document.getElementById('results').setAttribute('aria-label', say('results'));
  for (const entry of entries) entry.render();
  showStatus();
}

let documentsStarted = 0;

function start(entry) {
  ++running;
  entry.state = 'converting';
  drawSoon(entry);
  const worker = takeReadyWorker();
  const id = ++documentsStarted;
  const sending = { id, consumed: 0, over: false, wake: null, pool: [] };
  const pieces = [];
  const ended = (result, coreBytes) => {
    sending.over = true;
    worker.onmessage = null;
    giveBack(worker, coreBytes);
    entry.finish(result);
    drawSoon(entry);
    --running;
    next();
  };
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.piece) {
      const { index, blob, buffer, size } = message.piece;
      (pieces[index] = pieces[index] || []).push(blob || new Blob([new Uint8Array(buffer, 0, size)]));
      if (buffer) worker.postMessage({ spare: buffer }, [buffer]);
      return;
    }
    if (message.warm) return;
    if (message.consumed !== undefined) {
      sending.consumed = message.consumed;
      sending.pool.push(...message.buffers);
      if (sending.wake) sending.wake();
      return;
    }
    if (message.progress !== undefined) {
      entry.bytesRead = message.progress;
      drawSoon(entry);
      return;
    }
    ended(message.result ? withPieces(message.result, pieces) : failedRun(message.error), message.coreBytes);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    ended(failedRun(event.message), Infinity);
  };
  const choices = {
    lineFeeds: document.getElementById('lineFeeds').checked,
    logInUtf8: document.getElementById('logInUtf8').checked,
  };
  // A small file the worker reads itself, at once: streaming it from here
  // would cost this thread more than converting it costs the worker.
  const readHere = entry.file.size <= firstSliceBytes;
  worker.postMessage({ file: entry.file, choices, id, readHere });
  // Read at once: the worker may still be making its core meanwhile.
  if (!readHere) sendSlices(entry.file, worker, sending);
}

// The result from the worker, each file's Blob made of its pieces, which
// all came before it.
function withPieces(result, pieces) {
  result.files.forEach((file, i) => {
    const parts = pieces[i] || [];
    file.blob = parts.length === 1 ? parts[0] : new Blob(parts);
  });
  result.screen = JSON.parse(result.screen);
  return result;
}

// Entries are drawn in batches, a few times a second, and at once when the
// last document is over: each change makes the browser lay out and paint
// the page anew, at a cost that grows with the results it holds.
const drawEvery = 250;
const toDraw = new Set();
let drawTimer = null;
function drawSoon(entry) {
  toDraw.add(entry);
  if (drawTimer === null) drawTimer = setTimeout(drawNow, drawEvery);
}
function drawNow() {
  clearTimeout(drawTimer);
  drawTimer = null;
  for (const entry of toDraw) entry.draw();
  toDraw.clear();
  showStatus();
}

function next() {
  while (queue.length > 0 && running < (queue[0].file.size <= firstSliceBytes ? smallAtOnce : mostAtOnce)) {
    start(queue.shift());
  }
  // The next document's worker is made once the page is idle, not while
  // a conversion runs, so that a file chosen later starts converting at once.
  const idle = () => running === 0 && queue.length === 0;
  if (idle()) setTimeout(() => keepWorkerReady(idle()), 500);
  if (idle()) drawNow();
  if (drawTimer === null) showStatus();
  if (idle() && entries.length > 0 && !document.getElementById('done')) {
    offerZip(entries);
    document.body.append(element('div', { id: 'done', hidden: '' }));
  }
}

function showStatus() {
  const status = document.getElementById('status');
  if (running > 0 || queue.length > 0) {
    status.textContent = say('working', running + queue.length);
    return;
  }
  const finished = entries.filter((e) => e.result);
  const converted = finished.filter((e) => e.result.converted).length;
  status.textContent = finished.length ? say('finished', converted, finished.length - converted) : '';
}

async function choose(files) {
  if (!files.length) return;
  try {
    await loading;
  } catch (error) {
    // Told on the page when loading failed; told again for this choice.
    document.getElementById('problem').focus();
    return;
  }
  const done = document.getElementById('done');
  if (done) done.remove();
  document.getElementById('bundle').hidden = true;
  for (const file of files) {
    const entry = new Entry(file);
    entries.push(entry);
    queue.push(entry);
    entry.render();
    document.getElementById('results').append(entry.node);
  }
  next();
}

// Files dropped anywhere on the page are converted: a file dropped beside
// the box would otherwise be opened by the browser, leaving the page and
// every result. The box shows that a drop is under way.
function takeDrops(box) {
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      box.classList.add('over');
    });
  }
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) box.classList.remove('over');
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    box.classList.remove('over');
    choose(Array.from(event.dataTransfer.files));
  });
}

// Why the page cannot convert, in its language (the key of the text).
function showProblem(key) {
  const problem = document.getElementById('problem');
  problem.dataset.text = key;
  problem.textContent = say(key);
  problem.hidden = false;
}

// The core and the workers' script are fetched once, when the page loads:
// from then on conversions need no network.
let loading = null;

export function runPage() {
  // Two conversions at once where the machine has cores to spare, each
  // core's memory as large as its document needs; up to four of small
  // documents, whose time goes more to messages between threads.
  const spare = (navigator.hardwareConcurrency || 2) - 1;
  mostAtOnce = Math.max(1, Math.min(2, spare));
  smallAtOnce = Math.max(1, Math.min(4, spare));
  const script = document.currentScript;
  if (script && !script.src) {
    // The page in one file: the workers run this very script, core and all.
    useCore(null, URL.createObjectURL(new Blob([script.textContent], { type: 'text/javascript' })));
    loading = Promise.resolve();
  } else {
    loading = Promise.all([
      WebAssembly.compileStreaming(fetch('vel2lis.wasm')),
      fetch(script ? script.src : 'vel2lis.js').then((response) => response.blob()),
    ]).then(([module, source]) => useCore(module, URL.createObjectURL(source)));
    // Served over http(s), the page's files are kept for when the network is gone.
    if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }
  loading.then(() => warmUpFirstWorker(() => { document.documentElement.dataset.core = 'ready'; }),
               () => showProblem(location.protocol === 'file:' ? 'fromFile' : 'notLoaded'));
  const input = document.getElementById('files');
  input.addEventListener('change', () => {
    choose(Array.from(input.files));
  });
  takeDrops(document.getElementById('drop'));
  fitScreens();
  window.addEventListener('resize', fitScreens);
  document.getElementById('zip').addEventListener('click', downloadZip);
  document.getElementById('language').addEventListener('click', () => {
    setPageLanguage(pageLanguage() === 'fr' ? 'en' : 'fr');
    applyLanguage();
  });
  if (/^en\b/.test(navigator.language) && !/^fr\b/.test(navigator.language)) setPageLanguage('en');
  applyLanguage();
}
