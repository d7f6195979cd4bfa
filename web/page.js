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
    return finishConversion(core, name, choices || {}, false);
  }

  // Converts the document placed in the core, or the chosen File, which the
  // core then reads in pieces as it goes (FileReaderSync, in a worker). For a
  // chosen File each output comes out of the core's memory in pieces as it is
  // written, each piece a Blob: no document or output is ever whole there.
  function finishConversion(core, name, choices, chosen) {
    const pieces = [];
    if (chosen) {
      const reader = new FileReaderSync();
      core.onRead = (offset, into, count) => {
        try {
          const bytes = new Uint8Array(reader.readAsArrayBuffer(chosen.slice(offset, offset + count)));
          core.HEAPU8.set(bytes, into);
          return bytes.length;
        } catch (error) {
          return -1;
        }
      };
    }
    core.onPiece = (index, at, size) => {
      (pieces[index] = pieces[index] || []).push(new Blob([core.HEAPU8.subarray(at, at + size)]));
    };
    const nameSize = core.lengthBytesUTF8(name) + 1;
    const namePlace = core._malloc(nameSize);
    core.stringToUTF8(name, namePlace, nameSize);
    const flags = (choices.lineFeeds ? 1 : 0) | (choices.logInUtf8 ? 2 : 0);
    const converted = core._v2l_convert(namePlace, flags, chosen ? chosen.size : -1) === 1;
    core._free(namePlace);
    const files = [];
    for (let i = 0, count = core._v2l_file_count(); i < count; ++i) {
      const file = {
        name: core.UTF8ToString(core._v2l_file_name(i)),
        size: core._v2l_file_size(i),
        crc: core._v2l_file_crc(i) >>> 0,
        complete: core._v2l_file_complete(i) === 1,
      };
      if (chosen) {
        file.blob = new Blob(pieces[i] || []);
      } else {
        const at = core._v2l_file_data(i);
        file.bytes = core.HEAPU8.slice(at, at + core._v2l_file_kept(i));
      }
      files.push(file);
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

  // ---- The worker: one conversion of a chosen File, read as the core asks.
  function runWorker() {
    self.onmessage = async function (event) {
      const { wasmModule, file, choices } = event.data;
      try {
        const core = await createCore({
          instantiateWasm(imports, done) {
            WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
            return {};
          },
          onProgress(bytesRead) { self.postMessage({ progress: bytesRead }); },
        });
        if (!file) {
          warmUp(core);
          self.postMessage({ warm: true });
          return;
        }
        const started = performance.now();
        const result = finishConversion(core, file.name, choices, file);
        result.milliseconds = performance.now() - started;
        self.postMessage({ result });
      } catch (error) {
        self.postMessage({ error: String(error && error.message || error) });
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
    this.result.screen.rows.forEach((row, index) => {
      if (index > 0) screen.append('\n');
      for (const [slot, glyphs] of row) {
        // Through the style object: a style attribute would break the page's
        // content security policy.
        const run = element('span', { class: `slot${slot}` }, glyphs);
        run.style.color = colour(slot);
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
    // How long the core took to convert, for measuring it.
    if (result.milliseconds !== undefined) this.node.dataset.milliseconds = result.milliseconds.toFixed(1);
    this.node.removeAttribute('aria-busy');
    this.render();
  };

  function start(entry) {
    ++running;
    entry.state = 'converting';
    entry.render();
    const worker = new Worker(scriptUrl);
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
    const choices = {
      lineFeeds: document.getElementById('lineFeeds').checked,
      logInUtf8: document.getElementById('logInUtf8').checked,
    };
    worker.postMessage({ wasmModule, file: entry.file, choices });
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
  // after it (a second document of the same name gets "NAME (2)").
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
    const zip = document.getElementById('zip');
    if (zip.href) URL.revokeObjectURL(zip.href);
    zip.href = URL.createObjectURL(storedZip(files));
    document.getElementById('bundle').hidden = files.length === 0;
  }

  // The core and the workers' script are fetched once, when the page loads:
  // from then on conversions need no network.
  let loading = null;
  let scriptUrl = null;

  function runPage() {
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
      const worker = new Worker(scriptUrl);
      worker.onmessage = () => {
        worker.terminate();
        document.documentElement.dataset.core = 'ready';
      };
      worker.postMessage({ wasmModule });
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
