// A document's result on the page: its state in words, its screen, its
// files to download.
import { causeIn } from './causes.js';
import { downloadName } from './names.js';
import { pageLanguage, say } from './texts.js';

export function element(tag, attributes, ...children) {
  const made = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) made.setAttribute(key, value);
  for (const child of children) made.append(child);
  return made;
}

export function Entry(file) {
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
  if (this.result.cause) {
    node.append(element('p', { class: 'cause' }, say('cause') + causeIn(pageLanguage(), this.result.cause)));
  }
  node.append(this.renderScreen());
  const list = element('ul', { class: 'downloads', 'aria-label': say('downloads') });
  for (const file of this.result.files) {
    if (!file.complete) {
      list.append(element('li', {}, `${file.name} (${say('partial')})`));
      continue;
    }
    const download = downloadName(this.file.name, file.name);
    const link = element('a', { href: file.url || '#', download, 'data-path': file.name },
                         `${file.name} (${file.size} ${say('bytes')})`);
    linkWhenNeeded(link, file);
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
  const dropped = this.result.screen.dropped;
  if (dropped > 0) {
    const line = say('dropped', dropped.toLocaleString(pageLanguage()));
    screen.append(element('span', { class: 'dropped', lang: pageLanguage() }, line));
    text = '\n';
  }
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
// A file's Blob URL is made when its link is about to be followed (or
// saved, or copied): making one costs more than converting a small
// document, and most links of many documents are never followed.
function linkWhenNeeded(link, file) {
  const ready = () => {
    if (!file.url) file.url = URL.createObjectURL(file.blob);
    link.href = file.url;
  };
  for (const type of ['pointerdown', 'focus', 'contextmenu', 'click']) link.addEventListener(type, ready);
}

// The result, drawn by draw.
Entry.prototype.finish = function (result) {
  this.result = result;
};

// The entry's node made to show its state: its result once it has one.
Entry.prototype.draw = function () {
  if (!this.result) {
    this.render();
    return;
  }
  const result = this.result;
  this.node.setAttribute('data-state', result.converted ? 'converted' : 'failed');
  // How long the core took to convert, for measuring it.
  if (result.milliseconds !== undefined) this.node.dataset.milliseconds = result.milliseconds.toFixed(1);
  this.node.removeAttribute('aria-busy');
  this.render();
};

export function failedRun(error) {
  return { converted: false, files: [], screen: { levels: [], rows: [] }, cause: say('crashed') + error };
}
