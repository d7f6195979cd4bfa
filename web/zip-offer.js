// The page's results offered as one zip.
import { element } from './results.js';
import { zipEntries } from './names.js';
import { crc32Of, storedZip } from './zip.js';

// "All as one .zip": every document's files under a folder named after it
// (a second document of the same name gets "NAME (2)"). The zip is made
// when it is asked for, its CRC-32s taken then: a conversion is not slowed
// by them for someone who never wants it.
let zipFiles = [];
export function offerZip(entries) {
  const documents = entries.filter((entry) => entry.result)
    .map((entry) => ({ name: entry.file.name, files: entry.result.files.filter((file) => file.complete) }));
  const files = zipEntries(documents).map(({ name, file }) => ({ ...file, name }));
  zipFiles = files;
  document.getElementById('bundle').hidden = files.length === 0;
}

let zipUrl = null;
export async function downloadZip() {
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
