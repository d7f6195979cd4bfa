// The worker: one conversion of a chosen File with the core (createCore,
// defined by the core's loader, which runs before this script), the File
// read by the page as the core goes.
import { convertWith, flagsOf, withName, takeResult } from './core-calls.js';
import { sliceBytes } from './slices.js';

// What the core reads at once when it needs bytes that the page has not
// sent yet (the calculator table of a group, say).
const readAtOnce = 4 << 20;
// The most that the core hands off in one piece of an output.
const pieceBytes = 4 << 20;
// A piece smaller than this is made a Blob here, the page's thread spared
// the cost of a Blob for each of many small files.
const blobHereBytes = 256 << 10;
// The pieces' buffers that a worker makes before it converts, and that go
// between it and the page from then on.
const spareBuffers = 3;

// The chosen File's bytes in the worker: the slices the page reads and
// sends in order (in the background, while the core converts), and what
// the core needs before they come (all of a calculator file, whose sums
// are checked before its text is read), read here at once; a small file is
// read here whole.
function ChosenBytes(file) {
  this.file = file;
  this.held = [];  // the slices sent, { start, bytes }, in order
  this.arrived = 0;  // the slices sent have come up to here
  this.consumed = 0;  // slices before this are no longer held
  this.readHere = null;  // the last bytes read here, { start, bytes }
  this.reader = null;
  this.waiting = null;
}
ChosenBytes.prototype.take = function (slice) {
  if (slice.failed) {
    // The core reads the rest itself, and meets the failure where it lies.
    this.arrived = this.file.size;
  } else {
    this.held.push({ start: slice.start, bytes: new Uint8Array(slice.buffer) });
    this.arrived = slice.start + slice.buffer.byteLength;
  }
  if (this.waiting) this.waiting();
};
ChosenBytes.prototype.nextSlice = function () {
  return new Promise((resolve) => {
    this.waiting = () => {
      this.waiting = null;
      resolve();
    };
  });
};
// Copies up to count bytes from offset into the core's memory at into.
ChosenBytes.prototype.copy = function (heap, offset, into, count) {
  const holds = (h) => h && h.start <= offset && offset < h.start + h.bytes.length;
  let slice = this.held.find(holds);
  if (slice) {
    this.forgetBefore(offset);
  } else if (holds(this.readHere)) {
    slice = this.readHere;
  } else {
    this.reader = this.reader || new FileReaderSync();
    const bytes = new Uint8Array(this.reader.readAsArrayBuffer(this.file.slice(offset, offset + readAtOnce)));
    if (bytes.length === 0) return 0;
    slice = this.readHere = { start: offset, bytes };
  }
  const from = offset - slice.start;
  const part = slice.bytes.subarray(from, from + Math.min(count, slice.bytes.length - from));
  heap.set(part, into);
  return part.length;
};
// The lines go forward: the slices before offset are given back to the
// page, to be filled again.
ChosenBytes.prototype.forgetBefore = function (offset) {
  this.readHere = null;
  const done = this.held.filter((h) => h.start + h.bytes.length <= offset);
  if (done.length === 0) return;
  this.held = this.held.slice(done.length);
  this.consumed = done[done.length - 1].start + done[done.length - 1].bytes.length;
  const buffers = done.filter((h) => h.bytes.length === sliceBytes).map((h) => h.bytes.buffer);
  self.postMessage({ consumed: this.consumed, buffers }, buffers);
};

// The chosen File through the core, a run of steps each time more of it
// has come. Each output comes out of the core's memory in pieces as it is
// written, each sent to the page, which makes it a Blob on its own thread
// while the core goes on: no document or output is ever whole there.
async function convertChosen(core, chosen, choices, spares) {
  core.onRead = (offset, into, count) => {
    try {
      return chosen.copy(core.HEAPU8, offset, into, count);
    } catch (error) {
      return -1;
    }
  };
  core.onPiece = (index, at, size) => {
    if (size < blobHereBytes) {
      self.postMessage({ piece: { index, blob: new Blob([core.HEAPU8.subarray(at, at + size)]) } });
      return;
    }
    const spare = spares.pop();
    const buffer = spare && spare.byteLength >= size ? spare : new ArrayBuffer(Math.max(size, pieceBytes));
    new Uint8Array(buffer, 0, size).set(core.HEAPU8.subarray(at, at + size));
    self.postMessage({ piece: { index, buffer, size } }, [buffer]);
  };
  // The first slice holds what tells a group from a single text.
  while (chosen.arrived === 0 && chosen.file.size > 0) await chosen.nextSlice();
  withName(core, chosen.file.name,
           (namePlace) => core._v2l_begin(namePlace, flagsOf(choices), chosen.file.size));
  let state;
  while ((state = core._v2l_step(chosen.arrived)) === 0) await chosen.nextSlice();
  return takeResult(core, state === 1, () => {}, false);
}

// A made-up document of every kind of line, converted once when the page
// loads: the engine then has the core's busy functions compiled at their
// fastest for the workers that follow, which share the compiled module.
function warmUp(core) {
  const lines = ['&CUn titre #Ugras#U et #1grand#1', 'Du texte ## $ \\ #C065 #C233 #x #Lvoir#L', '&M#W#N',
                 '&Lfin \f'];
  let text = '';
  while (text.length < (2 << 20)) text += lines.join('\r\n') + '\r\n' + 'et encore du texte '.repeat(8) + '\r\n';
  convertWith(core, 'ESSAI.9XT', new TextEncoder().encode(text));
}

export function runWorker() {
  let core = null;
  let chosen = null;
  // The pieces' buffers that the page has made into Blobs and given back.
  const spares = [];
  let toldAt = -Infinity;
  // Makes the core (and warms it up, for the page's first worker). A
  // failure here is told once, when a file comes to be converted.
  async function prepare(wasmModule, warmUpToo) {
    // The loader waits for an instance that never comes when making one
    // fails: the failure ends the wait here instead.
    let failed = null;
    const notMade = new Promise((resolve, reject) => { failed = reject; });
    const settings = {
      // Often enough for the bar to move smoothly, and no more: each
      // message costs the core time.
      onProgress(bytesRead) {
        if (performance.now() - toldAt < 50) return;
        toldAt = performance.now();
        self.postMessage({ progress: bytesRead });
      },
    };
    // The page in one file sends no module: the core is inside this script.
    if (wasmModule) {
      settings.instantiateWasm = (imports, done) => {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule), failed);
        return {};
      };
    }
    core = Promise.race([notMade, createCore(settings)]);
    core.catch(() => {});
    try {
      if (warmUpToo) warmUp(await core);
    } catch (error) {
      return;
    }
    // Made and touched while the page waits for a file: a buffer new to
    // the engine costs more to fill than one reused.
    for (let i = 0; i < spareBuffers; ++i) spares.push(new Uint8Array(pieceBytes).fill(0).buffer);
    self.postMessage({ warm: true });
  }
  self.onmessage = async function (event) {
    const message = event.data;
    if (message.slice) {
      // A slice sent before its document ended may come after it.
      if (chosen && message.slice.id === chosen.id) chosen.take(message.slice);
    } else if (message.spare) {
      spares.push(message.spare);
    } else if (message.prepare) {
      await prepare(message.wasmModule, message.warmUp);
    } else {
      try {
        // The page sends the file's slices right after it: they must find
        // it here, whether or not the core is made yet.
        chosen = new ChosenBytes(message.file);
        chosen.id = message.id;
        if (message.readHere) chosen.arrived = message.file.size;
        const made = await core;
        // From here on, reading the file counts as the core's time.
        const started = performance.now();
        const result = await convertChosen(made, chosen, message.choices, spares);
        result.milliseconds = performance.now() - started;
        self.postMessage({ result, coreBytes: made.HEAPU8.length });
      } catch (error) {
        // A worker whose core failed is not given another document.
        self.postMessage({ error: String(error && error.message || error), coreBytes: Infinity });
      }
    }
  };
}
