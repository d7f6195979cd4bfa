// One document converted for a script: the same files as the interactive
// program writes, with every dropped code and every failure told as a
// "FILE:LINE: message" line instead of on a screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/calculator_table.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"

namespace vel2lis {

struct BatchDocument {
  std::string inputPath;  // what the file system opens
  std::string displayName;  // what messages call it (already made visible)
  std::string titleName;  // what the title line and the log call it
  // A group's text variable to convert instead of the whole file.
  std::optional<CalculatorVariable> variable = std::nullopt;
  // What the progress bar counts for it in all (0 when unknown): lines are
  // counted without their line ends, a calculator file without its header.
  std::int64_t progressBytes = 0;
};

struct BatchSettings {
  bool warnings = true;  // report dropped and unrecognised codes
  bool lineFeeds = false;  // --lf: LF alone ends a line of a bare text file
  unsigned cores = 1;  // processors a large document may share itself out on
  // Memory that runs out is left to the caller, who converts the document
  // again: neither it nor a warning that the rest of the document might
  // have made untrue is reported.
  bool triedAgainOnShortage = false;
};

// Where a document's messages and log records go, as they are produced.
class DocumentReport {
 public:
  virtual ~DocumentReport() = default;
  // UTF-8 lines, each ended by "\n".
  virtual void message(std::string_view lines) = 0;
  // Bytes of the log file's records (code page 437).
  virtual void logRecords(std::string_view bytes) = 0;
};

struct BatchResult {
  bool converted = false;
  bool interrupted = false;
  int breakSignal = 0;
  bool outOfMemory = false;
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
};

// Converts into output (closed afterwards, whatever happens). progress, when
// given, grows by the bytes of every line read, and once the document is
// done by what that left uncounted of its progressBytes.
BatchResult convertForBatch(FileSystem& files, const BatchDocument& document, std::unique_ptr<OutputFile> output,
                            Clock& clock, const Interrupts& interrupts, const BatchSettings& settings,
                            DocumentReport& report, std::atomic<std::int64_t>* progress = nullptr);

// A path as messages show it: visible (see visibleName), and on Windows
// with one separator.
std::string visiblePath(std::string_view path);

}  // namespace vel2lis
