// What the one script does where it runs: on the page, the page; in each
// Web Worker the page starts, one conversion; under node, it only adds
// convertWith to what the core's loader exports.
import { convertWith } from './core-calls.js';
import { runPage } from './page.js';
import { runWorker } from './worker.js';

if (typeof document !== 'undefined') {
  runPage();
} else if (typeof importScripts === 'function') {
  runWorker();
} else if (typeof module !== 'undefined') {
  module.exports.convertWith = convertWith;
}
