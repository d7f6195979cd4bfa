// The page's way into the conversion: functions the page's script calls
// on the module's memory. One document at a time: its bytes are placed,
// converted, read back and released before the next.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/cp437.hpp"
#include "platform/web/page_clock.hpp"
#include "web/page_conversion.hpp"

namespace vel2lis {
namespace {

std::string document;
std::unique_ptr<PageResult> result;
std::string screenText;

EM_JS(void, tellProgress, (double bytesRead), {
  if (Module["onProgress"]) Module["onProgress"](bytesRead);
});

void appendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  json += '"';
}

// {"levels":[[r,g,b],...],"rows":[[[slot,"glyphs"],...],...]}: each row as
// runs of one slot, the glyphs in UTF-8.
std::string screenJson(const RecordingScreen& screen) {
  std::string json = "{\"levels\":[";
  for (int slot = 1; slot <= 6; ++slot) {
    const RecordingScreen::Level& level = screen.levels()[static_cast<std::size_t>(slot)];
    json += (slot > 1 ? ",[" : "[") + std::to_string(level.red) + "," + std::to_string(level.green) + "," +
            std::to_string(level.blue) + "]";
  }
  json += "],\"rows\":[";
  bool firstRow = true;
  for (const RecordingScreen::Row& row : screen.rows()) {
    json += firstRow ? "[" : ",[";
    firstRow = false;
    for (std::size_t start = 0, end; start < row.bytes.size(); start = end) {
      for (end = start + 1; end < row.bytes.size() && row.slots[end] == row.slots[start];) ++end;
      std::string glyphs;
      appendGlyphs(glyphs, std::string_view(row.bytes).substr(start, end - start));
      json += (start > 0 ? ",[" : "[") + std::to_string(row.slots[start]) + ",";
      appendJsonString(json, glyphs);
      json += "]";
    }
    json += "]";
  }
  return json + "]}";
}

const PageFile* fileAt(int index) {
  if (!result || index < 0 || static_cast<std::size_t>(index) >= result->files.size()) return nullptr;
  return &result->files[static_cast<std::size_t>(index)];
}

}  // namespace
}  // namespace vel2lis

using namespace vel2lis;

extern "C" {

// Room for the next document's bytes, to be filled by the page.
EMSCRIPTEN_KEEPALIVE char* v2l_document(double size) {
  result.reset();
  document.assign(static_cast<std::size_t>(size), '\0');
  return document.data();
}

// Converts the document placed; gives 1 when every text it holds converted.
EMSCRIPTEN_KEEPALIVE int v2l_convert(const char* name, int lineFeeds) {
  PageClock clock;
  PageOptions options;
  options.lineFeeds = lineFeeds != 0;
  result = std::make_unique<PageResult>(convertOnPage(
      name, document, options, clock, [](std::int64_t bytes) { tellProgress(static_cast<double>(bytes)); }));
  std::string().swap(document);
  screenText = screenJson(result->screen);
  return result->converted ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int v2l_file_count() { return result ? static_cast<int>(result->files.size()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* v2l_file_name(int index) {
  const PageFile* file = fileAt(index);
  return file ? file->name.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const char* v2l_file_data(int index) {
  const PageFile* file = fileAt(index);
  return file ? file->bytes.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE double v2l_file_size(int index) {
  const PageFile* file = fileAt(index);
  return file ? static_cast<double>(file->bytes.size()) : 0;
}
EMSCRIPTEN_KEEPALIVE int v2l_file_complete(int index) {
  const PageFile* file = fileAt(index);
  return file && file->complete ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* v2l_screen() { return screenText.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* v2l_cause() { return result ? result->cause.c_str() : ""; }

EMSCRIPTEN_KEEPALIVE void v2l_release() {
  result.reset();
  std::string().swap(screenText);
}
}
