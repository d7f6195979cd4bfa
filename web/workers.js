// The page's conversion workers, each running the page's one script with
// the core's compiled module, which they share.

let wasmModule = null;
let scriptUrl = null;

// The core's compiled module (none for the page in one file, whose script
// holds the core), and the URL of the script the workers run.
export function useCore(module, url) {
  wasmModule = module;
  scriptUrl = url;
}

export function makeWorker(warmUp) {
  const worker = new Worker(scriptUrl);
  worker.postMessage({ prepare: true, wasmModule, warmUp });
  return worker;
}

// Workers with their core made, waiting for a file: the one that warmed
// the core up when the page loaded, those that converted a small document,
// or one made now. Making a worker costs more than converting a small
// document; a worker whose core grew past reusedCoreBytes ends with its
// document, so that its memory goes with it.
const reusedCoreBytes = 64 << 20;
const readyWorkers = [];
export function takeReadyWorker() {
  return readyWorkers.pop() || makeWorker(false);
}
export function giveBack(worker, coreBytes) {
  if (coreBytes <= reusedCoreBytes) {
    readyWorkers.push(worker);
  } else {
    worker.terminate();
  }
}
// One worker kept while the page is idle, for the next document chosen:
// made if there is none, the others ended with their cores' memory.
export function keepWorkerReady(idle) {
  if (!idle) return;
  while (readyWorkers.length > 1) readyWorkers.shift().terminate();
  if (readyWorkers.length === 0) readyWorkers.push(makeWorker(false));
}

// The first worker, which warms the core up (and so the compiled module
// for all): ready once it says so.
export function warmUpFirstWorker(ready) {
  const worker = makeWorker(true);
  worker.onmessage = () => {
    worker.onmessage = null;
    readyWorkers.push(worker);
    ready();
  };
}
