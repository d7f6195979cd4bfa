// The page: the chosen documents each converted in a worker of its own,
// their results shown as they finish, and the zip of them all.
import { Entry, element, failedRun } from './results.js';
import { sendSlices } from './slices.js';
import { pageLanguage, say, setPageLanguage } from './texts.js';
import { crc32Of, storedZip } from './zip.js';

const entries = [];
let wasmModule = null;
let running = 0;
const queue = [];
let mostAtOnce = 1;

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

function start(entry) {
  ++running;
  entry.state = 'converting';
  entry.render();
  const worker = takeReadyWorker();
  let lastDrawn = 0;
  const sending = { consumed: 0, over: false, wake: null, pool: [] };
  const pieces = [];
  const ended = (result) => {
    sending.over = true;
    worker.terminate();
    entry.finish(result);
    --running;
    next();
  };
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.piece) {
      const { index, buffer, size } = message.piece;
      (pieces[index] = pieces[index] || []).push(new Blob([new Uint8Array(buffer, 0, size)]));
      worker.postMessage({ spare: buffer }, [buffer]);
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
      if (performance.now() - lastDrawn > 100) {
        lastDrawn = performance.now();
        entry.render();
      }
      return;
    }
    ended(message.result ? withPieces(message.result, pieces) : failedRun(message.error));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    ended(failedRun(event.message));
  };
  const choices = {
    lineFeeds: document.getElementById('lineFeeds').checked,
    logInUtf8: document.getElementById('logInUtf8').checked,
  };
  worker.postMessage({ file: entry.file, choices });
  // Read at once: the worker may still be making its core meanwhile.
  sendSlices(entry.file, worker, sending);
}

// A worker with its core made, waiting for a file: the one that warmed
// the core up when the page loaded, or one made now. Each converts one
// document, so that its memory goes with it.
let readyWorker = null;
function takeReadyWorker() {
  const worker = readyWorker || makeWorker(false);
  readyWorker = null;
  return worker;
}
function keepWorkerReady() {
  if (!readyWorker && running === 0 && queue.length === 0) readyWorker = makeWorker(false);
}
function makeWorker(warmUp) {
  const worker = new Worker(scriptUrl);
  worker.postMessage({ wasmModule, warmUp });
  return worker;
}

// The result from the worker, each file's Blob made of its pieces, which
// all came before it.
function withPieces(result, pieces) {
  result.files.forEach((file, i) => {
    file.blob = new Blob(pieces[i] || []);
  });
  result.screen = JSON.parse(result.screen);
  return result;
}

function next() {
  while (running < mostAtOnce && queue.length > 0) start(queue.shift());
  // The next document's worker is made once the page is idle, not while
  // a conversion runs, so that a file chosen later starts converting at once.
  if (running === 0 && queue.length === 0) setTimeout(keepWorkerReady, 500);
  showStatus();
  if (running === 0 && queue.length === 0 && entries.length > 0 && !document.getElementById('done')) {
    offerZip();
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
  const done = document.getElementById('done');
  if (done) done.remove();
  document.getElementById('bundle').hidden = true;
  await loading;
  for (const file of files) {
    const entry = new Entry(file);
    entries.push(entry);
    queue.push(entry);
    entry.render();
    document.getElementById('results').append(entry.node);
  }
  next();
}

// "All as one .zip": every document's files under a folder named after it
// (a second document of the same name gets "NAME (2)"). The zip is made
// when it is asked for, its CRC-32s taken then: a conversion is not slowed
// by them for someone who never wants it.
let zipFiles = [];
function offerZip() {
  const files = [];
  const used = new Set();
  for (const entry of entries) {
    if (!entry.result) continue;
    let folder = entry.file.name.length > 4 ? entry.file.name.slice(0, -4) : entry.file.name;
    for (let n = 2; used.has(folder); ++n) folder = `${folder.replace(/ \(\d+\)$/, '')} (${n})`;
    used.add(folder);
    for (const file of entry.result.files) {
      if (file.complete) files.push({ ...file, name: `${folder}/${file.name.replace(/\\/g, '/')}` });
    }
  }
  zipFiles = files;
  document.getElementById('bundle').hidden = files.length === 0;
}

let zipUrl = null;
async function downloadZip() {
  const button = document.getElementById('zip');
  if (button.disabled) return;
  button.disabled = true;
  try {
    const files = zipFiles;
    for (const file of files) file.crc = await crc32Of(file.blob);
    if (zipUrl) URL.revokeObjectURL(zipUrl);
    zipUrl = URL.createObjectURL(storedZip(files));
    const link = element('a', { href: zipUrl, download: 'vel2lis.zip', hidden: '' });
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    button.disabled = false;
  }
}

// The core and the workers' script are fetched once, when the page loads:
// from then on conversions need no network.
let loading = null;
let scriptUrl = null;

export function runPage() {
  // Two conversions at once where the machine has cores to spare.
  mostAtOnce = Math.max(1, Math.min(2, (navigator.hardwareConcurrency || 2) - 1));
  const script = document.currentScript ? document.currentScript.src : 'vel2lis.js';
  loading = Promise.all([
    WebAssembly.compileStreaming(fetch('vel2lis.wasm')),
    fetch(script).then((response) => response.blob()),
  ]).then(([module, source]) => {
    wasmModule = module;
    scriptUrl = URL.createObjectURL(source);
  });
  loading.then(() => {
    const worker = makeWorker(true);
    worker.onmessage = () => {
      worker.onmessage = null;
      if (readyWorker) readyWorker.terminate();
      readyWorker = worker;
      document.documentElement.dataset.core = 'ready';
    };
  });
  const input = document.getElementById('files');
  input.addEventListener('change', () => {
    choose(Array.from(input.files));
  });
  const drop = document.getElementById('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    choose(Array.from(event.dataTransfer.files));
  });
  document.getElementById('zip').addEventListener('click', downloadZip);
  document.getElementById('language').addEventListener('click', () => {
    setPageLanguage(pageLanguage() === 'fr' ? 'en' : 'fr');
    applyLanguage();
  });
  if (/^en\b/.test(navigator.language) && !/^fr\b/.test(navigator.language)) setPageLanguage('en');
  applyLanguage();
}
