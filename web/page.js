/* The page of vel2lis: the same script runs the page, and, in each Web
 * Worker the page starts, one conversion with the core (createCore, defined
 * just before this script by the core's loader). Under node it only adds
 * convertWith to what the loader exports. */
(function () {
  'use strict';

  // One document through the core, under node: every file's bytes copied out.
  // choices: { lineFeeds, logInUtf8 }, both false when left out.
  function convertWith(core, name, bytes, choices) {
    const place = core._v2l_document(bytes.length);
    core.HEAPU8.set(bytes, place);
    const converted = withName(core, name, (namePlace) => core._v2l_convert(namePlace, flagsOf(choices || {})));
    return takeResult(core, converted === 1, (file, i) => {
      const at = core._v2l_file_data(i);
      file.bytes = core.HEAPU8.slice(at, at + core._v2l_file_kept(i));
    });
  }

  function flagsOf(choices) {
    return (choices.lineFeeds ? 1 : 0) | (choices.logInUtf8 ? 2 : 0);
  }

  function withName(core, name, use) {
    const nameSize = core.lengthBytesUTF8(name) + 1;
    const namePlace = core._malloc(nameSize);
    core.stringToUTF8(name, namePlace, nameSize);
    try {
      return use(namePlace);
    } finally {
      core._free(namePlace);
    }
  }

  // The files, the screen and the cause of the conversion just over; addBytes
  // gives each file its bytes where the core kept them.
  function takeResult(core, converted, addBytes, screenParsed = true) {
    const files = [];
    for (let i = 0, count = core._v2l_file_count(); i < count; ++i) {
      const file = {
        name: core.UTF8ToString(core._v2l_file_name(i)),
        size: core._v2l_file_size(i),
        complete: core._v2l_file_complete(i) === 1,
      };
      addBytes(file, i);
      files.push(file);
    }
    const result = {
      converted,
      files,
      screen: screenParsed ? JSON.parse(screenText(core)) : screenText(core),
      cause: core.UTF8ToString(core._v2l_cause()),
    };
    core._v2l_release();
    return result;
  }

  // The screen's text, megabytes of it when a document has many notices:
  // decoded at once rather than looked through byte by byte for its end.
  function screenText(core) {
    const at = core._v2l_screen();
    return new TextDecoder().decode(core.HEAPU8.subarray(at, at + core._v2l_screen_size()));
  }

  // The chosen File's bytes in the worker: the slices the page reads and
  // sends in order (in the background, while the core converts), and what
  // the core needs before they come (all of a calculator file, whose sums
  // are checked before its text is read), read here at once.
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

  // What the core reads at once when it needs bytes that the page has not
  // sent yet (the calculator table of a group, say), and what the page reads
  // and sends at a time, as many ahead as the worker has not yet converted;
  // a smaller first slice lets the conversion begin sooner.
  const readAtOnce = 4 << 20;
  // The most that the core hands off in one piece of an output.
  const pieceBytes = 4 << 20;
  // The pieces' buffers that a worker makes before it converts, and that
  // go between it and the page from then on.
  const spareBuffers = 3;
  const sliceBytes = 2 << 20;
  const slicesAhead = 3;
  const firstSliceBytes = 1 << 20;

  // ---- The worker: one conversion of a chosen File, read by the page as
  // the core goes.
  function runWorker() {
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
        chosen.take(message.slice);
      } else if (message.spare) {
        spares.push(message.spare);
      } else if (message.prepare) {
        await prepare(message.wasmModule, message.warmUp);
      } else {
        try {
          // The page sends the file's slices right after it: they must find
          // it here, whether or not the core is made yet.
          chosen = new ChosenBytes(message.file);
          const made = await core;
          // From here on, reading the file counts as the core's time.
          const started = performance.now();
          const result = await convertChosen(made, chosen, message.choices, spares);
          result.milliseconds = performance.now() - started;
          self.postMessage({ result });
        } catch (error) {
          self.postMessage({ error: String(error && error.message || error) });
        }
      }
    };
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

  // ---- The page's own texts, in French and English.
  const texts = {
    fr: {
      tagline: 'Convertit les livres Vellumix (fichiers .89T, .9XT, .89G ou texte brut) en livres Lisorama.',
      private: 'Vos fichiers ne quittent jamais votre ordinateur : la conversion se fait entièrement dans cette page.',
      choose: 'Choisir des fichiers', dropHint: 'ou les déposer ici',
      lineFeeds: 'Les lignes des textes bruts finissent aussi par LF seul',
      logInUtf8: 'Journal LOG.TXT en UTF-8, lignes finies par LF (sinon en code page 437 avec CR LF)',
      zip: 'Tout en un seul .zip', results: 'Résultats', language: 'English', languageCode: 'en',
      converted: '✓ Converti', failed: '✗ Échec', converting: 'Conversion…', waiting: 'En attente',
      cause: 'Cause : ', partial: 'sortie incomplète, non proposée', screen: 'Écran de la conversion',
      progress: 'Progression', bytes: 'octets', working: (n) => `${n} fichier(s) en cours…`,
      finished: (ok, bad) => `Terminé : ${ok} converti(s), ${bad} en échec.`,
      downloads: 'Fichiers à télécharger', crashed: 'La conversion s’est arrêtée : ',
      licence: 'Logiciel libre sous licence MIT, © les auteurs de vel2lis.',
    },
    en: {
      tagline: 'Converts Vellumix books (.89T, .9XT, .89G files or bare text) into Lisorama books.',
      private: 'Your files never leave your computer: the conversion happens entirely in this page.',
      choose: 'Choose files', dropHint: 'or drop them here',
      lineFeeds: 'Lines of bare texts also end at LF alone',
      logInUtf8: 'LOG.TXT in UTF-8 with LF line ends (otherwise in code page 437 with CR LF)',
      zip: 'All as one .zip', results: 'Results', language: 'Français', languageCode: 'fr',
      converted: '✓ Converted', failed: '✗ Failed', converting: 'Converting…', waiting: 'Waiting',
      cause: 'Cause: ', partial: 'incomplete output, not offered', screen: 'Screen of the conversion',
      progress: 'Progress', bytes: 'bytes', working: (n) => `${n} file(s) in progress…`,
      finished: (ok, bad) => `Finished: ${ok} converted, ${bad} failed.`,
      downloads: 'Files to download', crashed: 'The conversion stopped: ',
      licence: 'Free software under the MIT License, © the vel2lis authors.',
    },
  };
  let language = 'fr';
  const say = (key, ...args) => (typeof texts[language][key] === 'function'
    ? texts[language][key](...args) : texts[language][key]);

  function applyLanguage() {
    document.documentElement.lang = language;
    for (const element of document.querySelectorAll('[data-text]')) element.textContent = say(element.dataset.text);
    const button = document.getElementById('language');
    button.textContent = say('language');
    button.lang = say('languageCode');
    document.getElementById('results').setAttribute('aria-label', say('results'));
    for (const entry of entries) entry.render();
    showStatus();
  }

  // ---- The page.
  const entries = [];
  let wasmModule = null;
  let running = 0;
  const queue = [];
  let mostAtOnce = 1;

  function element(tag, attributes, ...children) {
    const made = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) made.setAttribute(key, value);
    for (const child of children) made.append(child);
    return made;
  }

  // A document's result: its state in words, its screen, its files.
  function Entry(file) {
    this.file = file;
    this.state = 'waiting';
    this.bytesRead = 0;
    this.node = element('article', { class: 'result', 'data-name': file.name, 'aria-busy': 'true' });
  }
  Entry.prototype.render = function () {
    const node = this.node;
    node.replaceChildren();
    node.append(element('h2', {}, this.file.name));
    const state = this.result ? (this.result.converted ? 'converted' : 'failed') : this.state;
    node.append(element('p', { class: 'state' }, say(state)));
    if (!this.result) {
      const bar = element('progress', { max: String(Math.max(1, this.file.size)), value: String(this.bytesRead),
                                        'aria-label': `${say('progress')} ${this.file.name}` });
      node.append(bar, element('span', { class: 'hint' }, ` ${this.bytesRead} / ${this.file.size} ${say('bytes')}`));
      return;
    }
    if (this.result.cause) node.append(element('p', { class: 'cause' }, say('cause') + this.result.cause));
    node.append(this.renderScreen());
    const list = element('ul', { class: 'downloads', 'aria-label': say('downloads') });
    for (const file of this.result.files) {
      if (!file.complete) {
        list.append(element('li', {}, `${file.name} (${say('partial')})`));
        continue;
      }
      const link = element('a', { href: file.url, download: file.name.replace(/[\\/]/g, '_'), 'data-path': file.name },
                           `${file.name} (${file.size} ${say('bytes')})`);
      list.append(element('li', {}, link));
    }
    node.append(list);
  };
  Entry.prototype.renderScreen = function () {
    const screen = element('pre', { class: 'screen', tabindex: '0', 'aria-label': say('screen'), lang: 'fr' });
    const colour = (slot) => {
      const level = this.result.screen.levels[slot - 1];
      return level ? `rgb(${level.map((l) => Math.round(l * 255 / 63)).join(',')})` : '#aaa';
    };
    // One element for each run of one slot, whatever rows it spans: a
    // document with many notices of one colour is not drawn element by
    // element, row after row.
    let slot = null;
    let text = '';
    const endRun = () => {
      if (text && slot === null) screen.append(text);
      if (text && slot !== null) {
        // Through the style object: a style attribute would break the page's
        // content security policy.
        const run = element('span', { class: `slot${slot}` }, text);
        run.style.color = colour(slot);
        screen.append(run);
      }
      text = '';
    };
    this.result.screen.rows.forEach((row, index) => {
      if (index > 0) text += '\n';
      for (const [rowSlot, glyphs] of row) {
        if (rowSlot !== slot) {
          endRun();
          slot = rowSlot;
        }
        text += glyphs;
      }
    });
    endRun();
    return screen;
  };
  Entry.prototype.finish = function (result) {
    for (const file of result.files) {
      if (file.complete) file.url = URL.createObjectURL(file.blob);
    }
    this.result = result;
    this.node.setAttribute('data-state', result.converted ? 'converted' : 'failed');
    // How long the core took to convert, for measuring it.
    if (result.milliseconds !== undefined) this.node.dataset.milliseconds = result.milliseconds.toFixed(1);
    this.node.removeAttribute('aria-busy');
    this.render();
  };

  function start(entry) {
    ++running;
    entry.state = 'converting';
    entry.render();
    const worker = takeReadyWorker();
    let lastDrawn = 0;
    const sending = { consumed: 0, over: false, wake: null, pool: [] };
    const pieces = [];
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
      sending.over = true;
      worker.terminate();
      entry.finish(message.result ? withPieces(message.result, pieces) : failedRun(message.error));
      --running;
      next();
    };
    worker.onerror = (event) => {
      event.preventDefault();
      sending.over = true;
      worker.terminate();
      entry.finish(failedRun(event.message));
      --running;
      next();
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
    worker.postMessage({ prepare: true, wasmModule, warmUp });
    return worker;
  }

  // Reads the chosen file here, as one stream, into slices that it sends to
  // the worker as they fill, while the worker converts the ones before. No
  // more are on their way than the worker can hold, and the worker gives
  // back the slices it is done with, to be filled again.
  async function sendSlices(file, worker, sending) {
    const stream = file.stream();
    let byob = null;
    try {
      byob = stream.getReader({ mode: 'byob' });
    } catch (error) {
      // Where the browser's file streams are not byte streams.
    }
    const reader = byob || stream.getReader();
    let chunk = new Uint8Array(0);  // what the plain reader gave beyond a slice
    try {
      for (let start = 0; start < file.size && !sending.over; ) {
        while (start - sending.consumed >= slicesAhead * sliceBytes && !sending.over) {
          await new Promise((resolve) => { sending.wake = resolve; });
        }
        const size = Math.min(start === 0 ? firstSliceBytes : sliceBytes, file.size - start);
        let buffer = (size === sliceBytes && sending.pool.pop()) || new ArrayBuffer(size);
        for (let filled = 0; filled < size; ) {
          if (byob) {
            const { done, value } = await byob.read(new Uint8Array(buffer, filled, size - filled));
            if (done || !value) throw new Error('the file ended before its size');
            buffer = value.buffer;
            filled += value.byteLength;
            continue;
          }
          if (chunk.length === 0) {
            const { done, value } = await reader.read();
            if (done) throw new Error('the file ended before its size');
            chunk = value;
          }
          const part = Math.min(chunk.length, size - filled);
          new Uint8Array(buffer, filled, part).set(chunk.subarray(0, part));
          chunk = chunk.subarray(part);
          filled += part;
        }
        if (sending.over) break;
        worker.postMessage({ slice: { start, buffer } }, [buffer]);
        start += size;
      }
    } catch (error) {
      if (!sending.over) worker.postMessage({ slice: { failed: true } });
    }
    reader.cancel().catch(() => {});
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

  function failedRun(error) {
    return { converted: false, files: [], screen: { levels: [], rows: [] }, cause: say('crashed') + error };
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

  // ---- "All as one .zip": every document's files under a folder named
  // after it (a second document of the same name gets "NAME (2)"). The zip
  // is made when it is asked for, its CRC-32s taken then: a conversion is
  // not slowed by them for someone who never wants it.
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

  function runPage() {
    // Two conversions at once where the machine has cores to spare.
    mostAtOnce = Math.max(1, Math.min(2, (navigator.hardwareConcurrency || 2) - 1));
    const script = document.currentScript;
    if (script && !script.src) {
      // The page in one file: the workers run this very script, core and all.
      scriptUrl = URL.createObjectURL(new Blob([script.textContent], { type: 'text/javascript' }));
      loading = Promise.resolve();
    } else {
      loading = Promise.all([
        WebAssembly.compileStreaming(fetch('vel2lis.wasm')),
        fetch(script ? script.src : 'vel2lis.js').then((response) => response.blob()),
      ]).then(([module, source]) => {
        wasmModule = module;
        scriptUrl = URL.createObjectURL(source);
      });
      // Served over http(s), the page's files are kept for when the network is gone.
      if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
        navigator.serviceWorker.register('sw.js').catch(() => {});
      }
    }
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
      language = language === 'fr' ? 'en' : 'fr';
      applyLanguage();
    });
    if (/^en\b/.test(navigator.language) && !/^fr\b/.test(navigator.language)) language = 'en';
    applyLanguage();
  }

  if (typeof document !== 'undefined') {
    runPage();
  } else if (typeof importScripts === 'function') {
    runWorker();
  } else if (typeof module !== 'undefined') {
    module.exports.convertWith = convertWith;
  }
})();
