// The page's CRC-32 (web/zip.js), which the zip's entries carry: known
// values, the sixteen-byte steps against the bitwise definition at every
// length and cut near a step, and a Blob read in more than one slice.
// Usage: node tests/web/crc_test.js
'use strict';

const path = require('path');
const { pathToFileURL } = require('url');

let carryCrc32 = null;
let crc32Of = null;

let failures = 0;
function check(condition, what) {
  if (!condition) {
    ++failures;
    console.error(`crc: ${what}`);
  }
}

function bitwise(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

const finished = (crc) => (crc ^ -1) >>> 0;
const ascii = (text) => new TextEncoder().encode(text);

function randomBytes(count, seed) {
  const bytes = new Uint8Array(count);
  let state = seed;
  for (let i = 0; i < count; ++i) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

async function main() {
  ({ carryCrc32, crc32Of } = await import(pathToFileURL(path.join(__dirname, '../../web/zip.js')).href));
  const known = [
    ['', 0],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ];
  for (const [text, crc] of known) {
    check(finished(carryCrc32(-1, ascii(text))) === crc, `"${text}" gives the wrong CRC`);
    check((await crc32Of(new Blob([text]))) === crc, `a Blob of "${text}" gives the wrong CRC`);
  }

  // Every byte value, every length up to three steps and a tail, every cut
  // of the first forty bytes, and a view that starts off a word boundary.
  const bytes = randomBytes(4099, 12345);
  for (let length = 0; length <= 49; ++length) {
    const part = bytes.subarray(0, length);
    check(finished(carryCrc32(-1, part)) === bitwise(part), `${length} bytes`);
  }
  const expected = bitwise(bytes);
  for (let cut = 0; cut <= 40; ++cut) {
    const carried = carryCrc32(carryCrc32(-1, bytes.subarray(0, cut)), bytes.subarray(cut));
    check(finished(carried) === expected, `cut after ${cut} bytes`);
  }
  const offset = bytes.subarray(1, 4001);
  check(finished(carryCrc32(-1, offset)) === bitwise(offset), 'a view from the second byte');

  // Read four mebibytes at a time: a Blob of more is carried over slices.
  const large = randomBytes((4 << 20) + 1001, 777);
  check((await crc32Of(new Blob([large]))) === bitwise(large), 'a Blob of more than one slice');

  if (failures > 0) process.exit(1);
  console.log('crc: every check passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
