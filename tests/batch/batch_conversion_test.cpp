// Names as the batch program shows them on a terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_conversion.hpp"
#include "batch/batch_files.hpp"
#include "calculator_file.hpp"
#include "driver_harness.hpp"
#include "console/cp437.hpp"
#include "temp_dir.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {
namespace {

TEST(VisibleName, ControlBytesBecomeEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.89t", "plain.89t"},       {"caf\xC3\xA9.89t", "caf\xC3\xA9.89t"},
      {"a\x1b[31mb", "a\\x1b[31mb"},    {"line\nbreak", "line\\x0abreak"},
      {"del\x7f", "del\\x7f"},          {"csi\xC2\x9B", "csi\\xc2\\x9b"},
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"}, {"cut\xC2", "cut\xC2"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(visibleName(name), shown) << shown;
}

struct Reported final : DocumentReport {
  std::string messages;
  std::string log;
  void message(std::string_view lines) override { messages += lines; }
  void logRecords(std::string_view bytes) override { log += bytes; }
};

// One document converted by the batch program's conversion, with a fixed
// clock and no break.
struct BatchConversion {
  BatchFiles files;
  testkit::FixedClock clock{testkit::kTestTime};
  testkit::ScriptedInterrupts interrupts;
  Reported reported;
  std::string output;

  BatchResult convert(const BatchDocument& document, std::atomic<std::int64_t>* progress = nullptr) {
    return convertForBatch(files, document, std::make_unique<StringOutputFile>(output), clock, interrupts,
                           BatchSettings{}, reported, progress);
  }
};

std::vector<std::string> linesOf(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(end, at);
    if (next == std::string::npos) break;
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// The records of codes in the log, and the messages told, of a document
// converted by the batch program.
struct ToldRecords {
  std::vector<std::string> logLines;
  std::vector<std::string> messages;
};

ToldRecords convertAndCollect(const std::string& document) {
  testkit::TempDir dir;
  dir.write("CODES.89T", document);
  BatchConversion run;
  EXPECT_TRUE(run.convert(BatchDocument{dir.file("CODES.89T").string(), "codes.89t", "CODES.89T"}).converted);
  // The records of codes; the start, the end and the summaries are no code's.
  ToldRecords told{linesOf(run.reported.log, "\r\n"), linesOf(run.reported.messages, "\n")};
  std::erase_if(told.logLines,
                [](const std::string& line) { return !line.starts_with("Code ") && !line.starts_with("Lien "); });
  return told;
}

// Each message is "codes.89t:LINE: " and its log line's glyphs in UTF-8.
// Gives how many log lines start with `first`.
std::size_t expectToldWithGlyphs(const ToldRecords& told, std::size_t lines, std::string_view first) {
  EXPECT_EQ(told.messages.size(), told.logLines.size());
  std::size_t starting = 0;
  for (std::size_t i = 0; i < told.messages.size() && i < told.logLines.size(); ++i) {
    const std::string& message = told.messages[i];
    EXPECT_TRUE(message.starts_with("codes.89t:")) << message;
    const std::size_t digitsEnd = message.find(": ", 10);
    if (digitsEnd == std::string::npos) {
      ADD_FAILURE() << message;
      continue;
    }
    const int line = std::stoi(message.substr(10, digitsEnd - 10));
    EXPECT_TRUE(line >= 1 && static_cast<std::size_t>(line) <= lines) << message;
    std::string glyphs;
    appendGlyphs(glyphs, told.logLines[i]);
    EXPECT_EQ(message.substr(digitsEnd + 2), glyphs) << i;
    if (told.logLines[i].starts_with(first)) ++starting;
  }
  return starting;
}

// Every code the log records has its message. Each line starts with a
// dropped alignment code, whose record keeps the two bytes after it: every
// byte a line may hold, before a run of plain text longer than eight bytes.
TEST(BatchMessages, EachLogLineIsToldWithItsGlyphs) {
  std::string document;
  std::size_t lines = 0;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x0A || byte == 0x0D || byte == 0x1A) continue;
    const char c = static_cast<char>(byte);
    document += std::string("&C") + c + c + " et une suite plus longue #x fin\r\n";
    ++lines;
  }
  EXPECT_EQ(expectToldWithGlyphs(convertAndCollect(document), lines, "Code d'alignement"), lines);
}

// Plain text goes eight bytes at a time up to the first byte that needs a
// glyph: a removed link's text puts such bytes, alone and in runs, at every
// place in a word of eight and in texts of every length around it.
TEST(BatchMessages, GlyphsAtEveryPlaceOfAWordOfEight) {
  const std::string special[] = {"\xE9", "\x7F", "\x01", "\x80\xFF", "\x1F\x7E\xB0"};
  std::string document;
  std::size_t lines = 0;
  for (const std::string& bytes : special) {
    for (std::size_t before = 0; before < 12; ++before) {
      for (std::size_t after = 0; after < 10; after += 3) {
        document += "#L" + std::string(before, 'a') + bytes + std::string(after, 'z') + "#L\r\n";
        ++lines;
      }
    }
  }
  EXPECT_EQ(expectToldWithGlyphs(convertAndCollect(document), lines, "Lien "), lines);
}

// Collects what reaches the destinations, from any thread.

// The progress bar counts lines as they start, without their line ends or a
// calculator file's header; once a document is done, converted or failed,
// it counts whole, so that a bar at 100 % has no bytes left to read.
TEST(BatchProgress, ADocumentDoneCountsWhole) {
  std::string crLfLines, longLines;
  for (int line = 0; line < 2'000; ++line) crLfLines += "Texte #Z avec un code.\r\n";
  for (int line = 0; line < 50; ++line) longLines += std::string(9'000, 'x') + "\r";
  struct Case {
    std::string label, document;
    bool converts;
  };
  const std::vector<Case> cases = {
      {"CR LF lines", crLfLines, true},
      {"CR lines, none at the end", longLines + "last", true},
      {"calculator file", testkit::calculatorFile(testkit::calculatorText("une\ndeux #Z\ntrois")), true},
      {"failing half-way", crLfLines + "#%\r" + crLfLines, false},
      {"too short to convert", "", false},
  };
  for (const auto& [label, document, converts] : cases) {
    testkit::TempDir dir;
    dir.write("DOC.89T", document);
    BatchConversion run;
    BatchDocument named{dir.file("DOC.89T").string(), "doc.89t", "DOC.89T"};
    named.progressBytes = static_cast<std::int64_t>(document.size());
    std::atomic<std::int64_t> progress{7};  // what earlier documents counted
    EXPECT_EQ(run.convert(named, &progress).converted, converts) << label << run.reported.messages;
    EXPECT_EQ(progress.load(), 7 + named.progressBytes) << label;
  }
}

}  // namespace
}  // namespace vel2lis
