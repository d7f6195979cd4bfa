// Why an attempt failed, in the words the batch program uses for the same
// failures: one line for the user, told beside the screen (which shows its
// one fixed message whatever the cause).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

struct FailedStep {
  std::string_view subject;  // the name the failing step worked on; empty for none (the screen)
  std::int64_t line = 0;  // the document line it stood on, 0 outside the lines
  std::string_view detail;  // what went wrong, in plain words
  // The name came whole from a command line that reads like several words
  // or an option: it is one name all the same.
  bool commandLineTakenWhole = false;
  // The step met a file left open by an earlier attempt.
  bool metLeftOpenFile = false;
  // The step was refused a file that an earlier attempt wrote, which
  // keeps what that attempt stored.
  bool metWrittenFile = false;
  // The document is a bare text whose lines end with LF alone, which the
  // format reads as one line.
  bool lineFeedsAlone = false;
  // The files still open once the step failed: every new attempt meets them.
  std::vector<std::string_view> stillOpen;
};

// The line, as UTF-8 text, without its line end. Names are shown as the
// system names them: valid UTF-8 as it is, other bytes as their glyphs.
std::string failureCause(const FailedStep& step);

// Why a ".TXT" name is refused, and what to do instead, as one line of
// UTF-8 text like failureCause's.
std::string txtRefusalCause(std::string_view name);

// The warning told after converting a bare text whose lines end with LF
// alone, in the same words.
std::string lineFeedWarning(std::string_view inputName);

// Whether a command tail reads as several words, or as an option.
bool readsAsSeveralWords(std::string_view commandTail) noexcept;

}  // namespace vel2lis
