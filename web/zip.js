// A zip of stored entries (no compression), made of Blobs without copying
// their bytes: each file is {name, blob, size, crc} (crc the CRC-32 of its
// bytes, from crc32Of).

// Sixteen tables: the CRC of a byte followed by zero to fifteen zero bytes,
// so that sixteen bytes are taken in one step of independent lookups.
const crcTables = (() => {
  const tables = new Int32Array(16 * 256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[n] = c;
  }
  for (let i = 256; i < tables.length; ++i) tables[i] = (tables[i - 256] >>> 8) ^ tables[tables[i - 256] & 0xff];
  return tables;
})();

// The CRC-32 carried on over bytes, in its unfinished form.
export function carryCrc32(crc, bytes) {
  const t = crcTables;
  const words = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const steps = bytes.length & ~15;
  const take = (w, table) => t[table * 256 + (w & 0xff)] ^ t[(table - 1) * 256 + ((w >>> 8) & 0xff)] ^
                             t[(table - 2) * 256 + ((w >>> 16) & 0xff)] ^ t[(table - 3) * 256 + (w >>> 24)];
  for (let at = 0; at < steps; at += 16) {
    crc = take(crc ^ words.getInt32(at, true), 15) ^ take(words.getInt32(at + 4, true), 11) ^
          take(words.getInt32(at + 8, true), 7) ^ take(words.getInt32(at + 12, true), 3);
  }
  for (let at = steps; at < bytes.length; ++at) crc = t[(crc ^ bytes[at]) & 0xff] ^ (crc >>> 8);
  return crc;
}

// The CRC-32 of a Blob's bytes, read a few mebibytes at a time.
export async function crc32Of(blob) {
  let crc = -1;
  for (let at = 0; at < blob.size; at += 4 << 20) {
    crc = carryCrc32(crc, new Uint8Array(await blob.slice(at, at + (4 << 20)).arrayBuffer()));
  }
  return (crc ^ -1) >>> 0;
}
export function storedZip(files) {
  const parts = [];
  const central = [];
  let offset = 0;
  const encoder = new TextEncoder();
  for (const file of files) {
    const name = encoder.encode(file.name);
    const local = zipHeader(0x04034b50, name, file, 0);
    parts.push(local, file.blob);
    central.push(zipHeader(0x02014b50, name, file, offset));
    offset += local.length + file.size;
  }
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, central.length, true);
  end.setUint16(10, central.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end.buffer], { type: 'application/zip' });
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
