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
#include "platform/cp437.hpp"
#include "temp_dir.hpp"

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

// Every code the log records has its message, "NAME:LINE: " and the log
// line's glyphs in UTF-8. Each line starts with a dropped alignment code,
// whose record keeps the two bytes after it: every byte a line may hold,
// before a run of plain text longer than eight bytes.
TEST(BatchMessages, EachLogLineIsToldWithItsGlyphs) {
  testkit::TempDir dir;
  std::string document;
  std::size_t lines = 0;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x0A || byte == 0x0D || byte == 0x1A) continue;
    const char c = static_cast<char>(byte);
    document += std::string("&C") + c + c + " et une suite plus longue #x fin\r\n";
    ++lines;
  }
  dir.write("CODES.89T", document);
  BatchConversion run;
  ASSERT_TRUE(run.convert(BatchDocument{dir.file("CODES.89T").string(), "codes.89t", "CODES.89T"}).converted);
  const Reported& reported = run.reported;
  // The records of codes; the start, the end and the summaries are no code's.
  std::vector<std::string> logLines = linesOf(reported.log, "\r\n");
  std::erase_if(logLines, [](const std::string& line) { return !line.starts_with("Code "); });
  const std::vector<std::string> messages = linesOf(reported.messages, "\n");
  ASSERT_EQ(messages.size(), logLines.size());
  std::size_t layoutRecords = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string& message = messages[i];
    ASSERT_TRUE(message.starts_with("codes.89t:")) << message;
    const std::size_t digitsEnd = message.find(": ", 10);
    ASSERT_NE(digitsEnd, std::string::npos) << message;
    const int line = std::stoi(message.substr(10, digitsEnd - 10));
    EXPECT_TRUE(line >= 1 && static_cast<std::size_t>(line) <= lines) << message;
    std::string glyphs;
    appendGlyphs(glyphs, logLines[i]);
    EXPECT_EQ(message.substr(digitsEnd + 2), glyphs) << i;
    if (logLines[i].starts_with("Code d'alignement")) ++layoutRecords;
  }
  EXPECT_EQ(layoutRecords, lines);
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
