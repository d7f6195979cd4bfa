// Reads a zip of stored entries as any unzip would: from the end record
// through the central directory to each local header. Throws on anything a
// reader would refuse (wrong signature, compression, CRC, sizes that differ).
'use strict';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function storedZipEntries(zip) {
  const end = zip.length - 22;
  if (end < 0 || zip.readUInt32LE(end) !== 0x06054b50) throw new Error('zip: no end record');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  if (at + zip.readUInt32LE(end + 12) !== end) throw new Error('zip: central directory not before the end record');
  const entries = new Map();
  for (let i = 0; i < count; ++i) {
    if (zip.readUInt32LE(at) !== 0x02014b50) throw new Error(`zip: central entry ${i} has a wrong signature`);
    const method = zip.readUInt16LE(at + 10);
    const crc = zip.readUInt32LE(at + 16);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const skip = nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    at += 46 + skip;
    if (method !== 0 || zip.readUInt32LE(at - 46 - skip + 24) !== size) throw new Error(`zip: ${name} not stored`);
    if (zip.readUInt32LE(local) !== 0x04034b50) throw new Error(`zip: ${name} has no local header`);
    const localName = zip.subarray(local + 30, local + 30 + zip.readUInt16LE(local + 26)).toString('utf8');
    if (localName !== name || zip.readUInt32LE(local + 14) !== crc) throw new Error(`zip: ${name}: headers differ`);
    const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const bytes = zip.subarray(start, start + size);
    if (crc32(bytes) !== crc) throw new Error(`zip: ${name}: wrong CRC`);
    entries.set(name, Buffer.from(bytes));
  }
  return entries;
}

module.exports = { storedZipEntries };
