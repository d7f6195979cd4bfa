// The names a document's files take outside the page: as downloads, and as
// entries of the zip. A name never makes a folder that its document did
// not mean, nor leaves the folder it is put in: the "/" and "\" of a file's
// own name are replaced, and no part is "." or ".." or begins with a dot.

const ending = '.TXT';

// A part of a path made from any name: separators replaced, the dots it
// begins with too (so that it is neither "." nor "..", nor a hidden file),
// and an empty one made "_".
export function safePart(name) {
  return name.replace(/[\\/]/g, '_').replace(/^\.+/, (dots) => '_'.repeat(dots.length)) || '_';
}

// The document's name without its four-character ending (".89T" and the
// like), as its folder in the zip and its log's download are named.
export function documentStem(documentName) {
  return safePart(documentName.length > 4 ? documentName.slice(0, -4) : documentName);
}

// The parts of an output's path under its document's folder. The core
// names a text's output after the document (any "/" in it is the
// document's own), a group variable's FOLDER/NAME.TXT (its folder and
// name hold no separator), and the log LOG.TXT.
export function outputParts(documentName, fileName) {
  const ownOutput = documentName.length > 4 && fileName === documentName.slice(0, -4) + ending;
  if (ownOutput || fileName === 'LOG.TXT') return [safePart(fileName)];
  return fileName.split('/').map(safePart);
}

// An output's name as a download: one name, no folder. The log is named
// after its document, so that several documents' logs stand side by side.
export function downloadName(documentName, fileName) {
  if (fileName === 'LOG.TXT') return `${documentStem(documentName)} LOG.TXT`;
  return outputParts(documentName, fileName).join('_');
}

// The zip's entries, {name, file}, for documents given as {name, files}:
// each document's files under a folder named after it (a second document
// of the same name gets "NAME (2)", a third "NAME (3)"). Names that differ
// in case only count as one: a Windows unzip would make one folder of them.
export function zipEntries(documents) {
  const entries = [];
  const used = new Set();
  for (const { name, files } of documents) {
    const stem = documentStem(name);
    let folder = stem;
    for (let n = 2; used.has(folder.toLowerCase()); ++n) folder = `${stem} (${n})`;
    used.add(folder.toLowerCase());
    for (const file of files) entries.push({ name: [folder, ...outputParts(name, file.name)].join('/'), file });
  }
  return entries;
}
