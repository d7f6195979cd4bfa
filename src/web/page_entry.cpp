// The page's way into the conversion: functions the page's script calls
// on the module's memory. One document at a time: its bytes are placed or
// read from the page, converted, read back and released before the next.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.hpp"
#include "console/cp437.hpp"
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

// The page copies up to count bytes of the chosen file from offset into the
// core's memory and gives how many it copied, or -1 when it cannot read it.
EM_JS(double, readChosenFile, (double offset, char* into, double count),
      { return Module["onRead"](offset, into, count); });

// The page takes the piece out of the core's memory before the call returns.
EM_JS(void, handPiece, (int fileIndex, const char* data, double size), { Module["onPiece"](fileIndex, data, size); });

// The file the user chose, read through the page as the conversion goes:
// the core never holds the whole document. The page receives the file's
// bytes in order, and says how far they have come before each run of steps.
class ChosenFile final : public DocumentBytes {
 public:
  explicit ChosenFile(std::int64_t size) : size_(size) {}
  std::int64_t size() override { return size_; }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) override {
    std::size_t copied = 0;
    while (copied < count && offset < size_) {
      const std::int64_t wanted = std::min(static_cast<std::int64_t>(count - copied), size_ - offset);
      const double got = readChosenFile(static_cast<double>(offset), into + copied, static_cast<double>(wanted));
      // A file that ends before its size, or cannot be read, was changed or
      // taken away since it was chosen.
      if (got <= 0) throw Failure(FailureKind::deviceError, "the chosen file could not be read");
      copied += static_cast<std::size_t>(got);
      offset += static_cast<std::int64_t>(got);
      readUpTo_ = offset;
    }
    return copied;
  }

  void arrivedUpTo(std::int64_t end) noexcept { arrived_ = end; }
  // Whether the next few reads could go past the bytes arrived: the worker
  // would then have to read them itself, at once, instead of the page in
  // the background while the conversion goes on.
  bool mustWait() const noexcept { return arrived_ < size_ && arrived_ - readUpTo_ < kMargin; }

 private:
  // More than the lines of a step and the reader's next read take.
  static constexpr std::int64_t kMargin = 512 * 1024;

  std::int64_t size_;
  std::int64_t arrived_ = 0;
  std::int64_t readUpTo_ = 0;  // where the last read ended
};

// The chosen file's conversion under way, between the page's turns.
std::unique_ptr<ChosenFile> chosenFile;
std::unique_ptr<PageConversion> conversion;
PageClock pageClock;

bool needsEscape(char c) noexcept { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Appended in runs between the characters to escape: a screen of many
// notices makes megabytes of it.
void appendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (auto at = text.begin();;) {
    const auto special = std::find_if(at, text.end(), needsEscape);
    json.append(at, special);
    if (special == text.end()) break;
    if (*special == '"' || *special == '\\') {
      json += '\\';
      json += *special;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*special));
      json += escaped;
    }
    at = special + 1;
  }
  json += '"';
}

// {"dropped":N,"levels":[[r,g,b],...],"rows":[[[slot,"glyphs"],...],...]}:
// the rows no longer kept, then each row kept as runs of one slot, the
// glyphs in UTF-8.
std::string screenJson(const RecordingScreen& screen) {
  std::string json = "{\"dropped\":" + std::to_string(screen.droppedRows()) + ",\"levels\":[";
  for (int slot = 1; slot <= 6; ++slot) {
    const RecordingScreen::Level& level = screen.levels()[static_cast<std::size_t>(slot)];
    json += (slot > 1 ? ",[" : "[") + std::to_string(level.red) + "," + std::to_string(level.green) + "," +
            std::to_string(level.blue) + "]";
  }
  json += "],\"rows\":[";
  bool firstRow = true;
  std::string glyphs;
  screen.forEachShownRow([&](const RecordingScreen::Row& row) {
    json += firstRow ? "[" : ",[";
    firstRow = false;
    for (std::size_t start = 0, end; start < row.bytes.size(); start = end) {
      for (end = start + 1; end < row.bytes.size() && row.slots[end] == row.slots[start];) ++end;
      glyphs.clear();
      appendGlyphs(glyphs, std::string_view(row.bytes).substr(start, end - start));
      json += start > 0 ? ",[" : "[";
      json += std::to_string(row.slots[start]);
      json += ',';
      appendJsonString(json, glyphs);
      json += ']';
    }
    json += ']';
  });
  return json + "]}";
}

const PageFile* fileAt(int index) {
  if (!result || index < 0 || static_cast<std::size_t>(index) >= result->files.size()) return nullptr;
  return &result->files[static_cast<std::size_t>(index)];
}

PageOptions optionsFrom(int choices) {
  PageOptions options;
  options.lineFeeds = (choices & 1) != 0;
  options.logInUtf8 = (choices & 2) != 0;
  return options;
}

void tellBytesRead(std::int64_t bytes) { tellProgress(static_cast<double>(bytes)); }

void handPieceOf(int fileIndex, std::string_view piece) {
  handPiece(fileIndex, piece.data(), static_cast<double>(piece.size()));
}

int keepResult(PageResult&& converted) {
  result = std::make_unique<PageResult>(std::move(converted));
  screenText = screenJson(result->screen);
  return result->converted ? 1 : 0;
}

// Lines read between two looks at how far the chosen file has arrived.
constexpr std::int64_t kStepLineBytes = 64 * 1024;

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

// Converts the document placed, its files' bytes kept. The choices: 1, LF
// alone ends a line of a bare text; 2, the log in UTF-8. Gives 1 when every
// text the document holds converted.
EMSCRIPTEN_KEEPALIVE int v2l_convert(const char* name, int choices) {
  HeldDocument held(document);
  PageResult converted = convertOnPage(name, held, optionsFrom(choices), pageClock, tellBytesRead);
  std::string().swap(document);
  return keepResult(std::move(converted));
}

// Begins converting the chosen file of that size (choices as for
// v2l_convert), read through the page's onRead, its files' bytes handed to
// the page's onPiece as they come. The page then calls v2l_step.
EMSCRIPTEN_KEEPALIVE void v2l_begin(const char* name, int choices, double size) {
  result.reset();
  chosenFile = std::make_unique<ChosenFile>(static_cast<std::int64_t>(size));
  conversion =
      std::make_unique<PageConversion>(name, *chosenFile, optionsFrom(choices), pageClock, tellBytesRead, handPieceOf);
}

// Goes on with the chosen file, whose first arrived bytes the page holds:
// gives 0 when it waits for more of them, 1 when the conversion is over
// and every text converted, 2 when it is over and a text failed.
EMSCRIPTEN_KEEPALIVE int v2l_step(double arrived) {
  chosenFile->arrivedUpTo(static_cast<std::int64_t>(arrived));
  while (!conversion->step(kStepLineBytes)) {
    if (chosenFile->mustWait()) return 0;
  }
  const int converted = keepResult(conversion->takeResult());
  conversion.reset();
  chosenFile.reset();
  return converted == 1 ? 1 : 2;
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
  return file ? static_cast<double>(file->size) : 0;
}
// The bytes kept: all of the file's, or none when they were handed off.
EMSCRIPTEN_KEEPALIVE double v2l_file_kept(int index) {
  const PageFile* file = fileAt(index);
  return file ? static_cast<double>(file->bytes.size()) : 0;
}
EMSCRIPTEN_KEEPALIVE int v2l_file_complete(int index) {
  const PageFile* file = fileAt(index);
  return file && file->complete ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* v2l_screen() { return screenText.c_str(); }
EMSCRIPTEN_KEEPALIVE double v2l_screen_size() { return static_cast<double>(screenText.size()); }
EMSCRIPTEN_KEEPALIVE const char* v2l_cause() { return result ? result->cause.c_str() : ""; }

EMSCRIPTEN_KEEPALIVE void v2l_release() {
  result.reset();
  std::string().swap(screenText);
}
}
