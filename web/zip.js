/* A zip of stored entries (no compression), made of Blobs without copying
 * their bytes: each file is {name, blob, size, crc} (crc the CRC-32 of its
 * bytes). Loaded before the page's script, which uses storedZip. */
function storedZip(files) {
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
