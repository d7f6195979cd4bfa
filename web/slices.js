// The chosen file's bytes on their way from the page to its worker: the
// page reads the file as one stream into slices and sends them in order,
// and the worker gives back the slices it is done with, to be filled again.

// What the page reads and sends at a time, as many ahead as the worker has
// not yet converted; a smaller first slice lets the conversion begin sooner.
export const sliceBytes = 2 << 20;
export const slicesAhead = 3;
export const firstSliceBytes = 1 << 20;

// Reads the chosen file here into slices that it sends to the worker as
// they fill, while the worker converts the ones before. No more are on
// their way than the worker can hold. sending: { id, consumed, over, wake,
// pool }, which the page updates from the worker's messages (id: the
// document's, with each slice, for a worker that converts one after another).
export async function sendSlices(file, worker, sending) {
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
      worker.postMessage({ slice: { id: sending.id, start, buffer } }, [buffer]);
      start += size;
    }
  } catch (error) {
    if (!sending.over) worker.postMessage({ slice: { id: sending.id, failed: true } });
  }
  reader.cancel().catch(() => {});
}
