// Calls on the conversion core's exported functions: a document placed
// whole and converted in one go (as node's tests do), and the result of a
// conversion taken out of the core's memory.

// One document through the core, every file's bytes copied out.
// choices: { lineFeeds, logInUtf8 }, both false when left out.
export function convertWith(core, name, bytes, choices) {
  const place = core._v2l_document(bytes.length);
  core.HEAPU8.set(bytes, place);
  const converted = withName(core, name, (namePlace) => core._v2l_convert(namePlace, flagsOf(choices || {})));
  return takeResult(core, converted === 1, (file, i) => {
    const at = core._v2l_file_data(i);
    file.bytes = core.HEAPU8.slice(at, at + core._v2l_file_kept(i));
  });
}

export function flagsOf(choices) {
  return (choices.lineFeeds ? 1 : 0) | (choices.logInUtf8 ? 2 : 0);
}

export function withName(core, name, use) {
  const nameSize = core.lengthBytesUTF8(name) + 1;
  const namePlace = core._malloc(nameSize);
  core.stringToUTF8(name, namePlace, nameSize);
  try {
    return use(namePlace);
  } finally {
    core._free(namePlace);
  }
}

// The files, the screen and the cause of the conversion just over; addBytes
// gives each file its bytes where the core kept them.
export function takeResult(core, converted, addBytes, screenParsed = true) {
  const files = [];
  for (let i = 0, count = core._v2l_file_count(); i < count; ++i) {
    const file = {
      name: core.UTF8ToString(core._v2l_file_name(i)),
      size: core._v2l_file_size(i),
      complete: core._v2l_file_complete(i) === 1,
    };
    addBytes(file, i);
    files.push(file);
  }
  const result = {
    converted,
    files,
    screen: screenParsed ? JSON.parse(screenText(core)) : screenText(core),
    cause: core.UTF8ToString(core._v2l_cause()),
  };
  core._v2l_release();
  return result;
}

// The screen's text, megabytes of it when a document has many notices:
// decoded at once rather than looked through byte by byte for its end.
function screenText(core) {
  const at = core._v2l_screen();
  return new TextDecoder().decode(core.HEAPU8.subarray(at, at + core._v2l_screen_size()));
}
