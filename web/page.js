/* The page of vel2lis: the same script runs the page, and, in each Web
 * Worker the page starts, one conversion with the core (createCore, defined
 * just before this script by the core's loader). Under node it only adds
 * convertWith to what the loader exports. */
(function () {
  'use strict';

  // One document through the core; the results are copied out of its memory.
  function convertWith(core, name, bytes, lineFeeds) {
    const place = core._v2l_document(bytes.length);
    core.HEAPU8.set(bytes, place);
    return finishConversion(core, name, lineFeeds);
  }

  function finishConversion(core, name, lineFeeds) {
    const nameSize = core.lengthBytesUTF8(name) + 1;
    const namePlace = core._malloc(nameSize);
    core.stringToUTF8(name, namePlace, nameSize);
    const converted = core._v2l_convert(namePlace, lineFeeds ? 1 : 0) === 1;
    core._free(namePlace);
    const files = [];
    for (let i = 0, count = core._v2l_file_count(); i < count; ++i) {
      const at = core._v2l_file_data(i);
      const bytes = core.HEAPU8.subarray(at, at + core._v2l_file_size(i));
      files.push({
        name: core.UTF8ToString(core._v2l_file_name(i)),
        bytes: bytes.slice(),
        crc: crc32(bytes),
        complete: core._v2l_file_complete(i) === 1,
      });
    }
    const result = {
      converted,
      files,
      screen: JSON.parse(core.UTF8ToString(core._v2l_screen())),
      cause: core.UTF8ToString(core._v2l_cause()),
    };
    core._v2l_release();
    return result;
  }

  const crcTable = (function () {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // ---- The worker: the document is read from its File in pieces, straight
  // into the core's memory, so that no second whole copy of it is made.
  function runWorker() {
    self.onmessage = async function (event) {
      const { wasmModule, file, lineFeeds } = event.data;
      try {
        const core = await createCore({
          instantiateWasm(imports, done) {
            WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
            return {};
          },
          onProgress(bytesRead) { self.postMessage({ progress: bytesRead }); },
        });
        const place = core._v2l_document(file.size);
        const piece = 4 << 20;
        for (let at = 0; at < file.size; at += piece) {
          const bytes = new Uint8Array(await file.slice(at, at + piece).arrayBuffer());
          core.HEAPU8.set(bytes, place + at);
        }
        const started = performance.now();
        const result = finishConversion(core, file.name, lineFeeds);
        result.milliseconds = performance.now() - started;
        const blobs = result.files.map((f) => ({ name: f.name, crc: f.crc, complete: f.complete,
                                                size: f.bytes.length, blob: new Blob([f.bytes]) }));
        result.files = blobs;
        self.postMessage({ result });
      } catch (error) {
        self.postMessage({ error: String(error && error.message || error) });
      }
    };
  }

  // ---- The page's own texts, in French and English.
  const texts = {
    fr: {
      tagline: 'Convertit les livres Vellumix (fichiers .89T, .9XT, .89G ou texte brut) en livres Lisorama.',
      private: 'Vos fichiers ne quittent jamais votre ordinateur : la conversion se fait entièrement dans cette page.',
      choose: 'Choisir des fichiers', dropHint: 'ou les déposer ici',
      lineFeeds: 'Les lignes des textes bruts finissent aussi par LF seul',
      zip: 'Tout en un seul .zip', results: 'Résultats', language: 'English', languageCode: 'en',
      converted: '✓ Converti', failed: '✗ Échec', converting: 'Conversion…', waiting: 'En attente',
      cause: 'Cause : ', partial: 'sortie incomplète, non proposée', screen: 'Écran de la conversion',
      progress: 'Progression', bytes: 'octets', working: (n) => `${n} fichier(s) en cours…`,
      finished: (ok, bad) => `Terminé : ${ok} converti(s), ${bad} en échec.`,
      downloads: 'Fichiers à télécharger', crashed: 'La conversion s’est arrêtée : ',
    },
    en: {
      tagline: 'Converts Vellumix books (.89T, .9XT, .89G files or bare text) into Lisorama books.',
      private: 'Your files never leave your computer: the conversion happens entirely in this page.',
      choose: 'Choose files', dropHint: 'or drop them here',
      lineFeeds: 'Lines of bare texts also end at LF alone',
      zip: 'All as one .zip', results: 'Results', language: 'Français', languageCode: 'fr',
      converted: '✓ Converted', failed: '✗ Failed', converting: 'Converting…', waiting: 'Waiting',
      cause: 'Cause: ', partial: 'incomplete output, not offered', screen: 'Screen of the conversion',
      progress: 'Progress', bytes: 'bytes', working: (n) => `${n} file(s) in progress…`,
      finished: (ok, bad) => `Finished: ${ok} converted, ${bad} failed.`,
      downloads: 'Files to download', crashed: 'The conversion stopped: ',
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
    this.urls = [];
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
      const link = element('a', { href: file.url, download: file.name.replace(/[\\/]/g, '_') },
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
    this.result.screen.rows.forEach((row, index) => {
      if (index > 0) screen.append('\n');
      for (const [slot, glyphs] of row) {
        const run = element('span', { style: `color:${colour(slot)}` }, glyphs);
        screen.append(run);
      }
    });
    return screen;
  };
  Entry.prototype.finish = function (result) {
    for (const file of result.files) {
      if (file.complete) file.url = URL.createObjectURL(file.blob);
    }
    this.result = result;
    this.node.setAttribute('data-state', result.converted ? 'converted' : 'failed');
    this.node.removeAttribute('aria-busy');
    this.render();
  };

  function start(entry) {
    ++running;
    entry.state = 'converting';
    entry.render();
    const worker = new Worker(document.currentScript ? document.currentScript.src : 'vel2lis.js');
    let lastDrawn = 0;
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.progress !== undefined) {
        entry.bytesRead = message.progress;
        if (performance.now() - lastDrawn > 100) {
          lastDrawn = performance.now();
          entry.render();
        }
        return;
      }
      worker.terminate();
      entry.finish(message.result || failedRun(message.error));
      --running;
      next();
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      entry.finish(failedRun(event.message));
      --running;
      next();
    };
    worker.postMessage({ wasmModule, file: entry.file, lineFeeds: document.getElementById('lineFeeds').checked });
  }

  function failedRun(error) {
    return { converted: false, files: [], screen: { levels: [], rows: [] }, cause: say('crashed') + error };
  }

  function next() {
    while (running < mostAtOnce && queue.length > 0) start(queue.shift());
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
    if (!wasmModule) wasmModule = await compiling;
    for (const file of files) {
      const entry = new Entry(file);
      entries.push(entry);
      queue.push(entry);
      entry.render();
      document.getElementById('results').append(entry.node);
    }
    next();
  }

  // ---- "All as one .zip": stored entries (no compression), every
  // document's files under a folder named after it.
  function offerZip() {
    const parts = [];
    const central = [];
    let offset = 0;
    const used = new Set();
    const encoder = new TextEncoder();
    for (const entry of entries) {
      if (!entry.result) continue;
      let folder = entry.file.name.length > 4 ? entry.file.name.slice(0, -4) : entry.file.name;
      for (let n = 2; used.has(folder); ++n) folder = `${folder.replace(/ \(\d+\)$/, '')} (${n})`;
      used.add(folder);
      for (const file of entry.result.files) {
        if (!file.complete) continue;
        const name = encoder.encode(`${folder}/${file.name.replace(/\\/g, '/')}`);
        const local = zipHeader(0x04034b50, name, file, 0);
        parts.push(local, file.blob);
        central.push(zipHeader(0x02014b50, name, file, offset));
        offset += local.length + file.size;
      }
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, central.length, true);
    end.setUint16(10, central.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    const zip = document.getElementById('zip');
    if (zip.href) URL.revokeObjectURL(zip.href);
    zip.href = URL.createObjectURL(new Blob([...parts, ...central, end.buffer], { type: 'application/zip' }));
    document.getElementById('bundle').hidden = central.length === 0;
  }

  // A local header (signature 0x04034b50) or a central directory entry.
  function zipHeader(signature, name, file, offset) {
    const centralEntry = signature === 0x02014b50;
    const fixed = centralEntry ? 46 : 30;
    const header = new Uint8Array(fixed + name.length);
    const view = new DataView(header.buffer);
    let at = 0;
    const put16 = (value) => { view.setUint16(at, value, true); at += 2; };
    const put32 = (value) => { view.setUint32(at, value, true); at += 4; };
    put32(signature);
    if (centralEntry) put16(20);  // made by: version 2.0
    put16(20);  // needed to extract: version 2.0
    put16(0x0800);  // names in UTF-8
    put16(0);  // stored
    put16(0);  // time 00:00:00
    put16(0x21);  // date 1980-01-01
    put32(file.crc);
    put32(file.size);
    put32(file.size);
    put16(name.length);
    put16(0);  // no extra field
    if (centralEntry) {
      put16(0);  // no comment
      put16(0);  // disk 0
      put16(0);  // internal attributes
      put32(0);  // external attributes
      put32(offset);
    }
    header.set(name, at);
    return header;
  }

  let compiling = null;

  function runPage() {
    // Two conversions at once where the machine has cores to spare.
    mostAtOnce = Math.max(1, Math.min(2, (navigator.hardwareConcurrency || 2) - 1));
    compiling = WebAssembly.compileStreaming(fetch('vel2lis.wasm'));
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
