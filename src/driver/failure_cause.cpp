/*
 * Builds the one-line messages told about refused names, failed attempts and LF-only texts.
 * failureCause tries the special cases first, a file written before and then a file left open, and
 * otherwise joins subject, line, detail and hints. The helpers append to the caller's string, and
 * nothing is kept between calls.
 */
#include "driver/failure_cause.hpp"

#include "console/cp437.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kProgram = "vel2lis: ";
// Has no subject of its own, so that it reads on after both "warning: " and "; its ".
constexpr std::string_view kLineFeedsAlone =
    "lines end with LF alone; the format reads them as one line (vel2lis-batch --lf reads them as lines)";

// "A", "A and B", "A, B and C", then "is" or "are".
void appendStillOpen(std::string& out, const std::vector<std::string_view>& names) {
  // With three names, i = 1 puts ", " before the second and i = 2 puts " and " before the third.
  // Callers pass at least one name.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    appendNameGlyphs(out, names[i]);
  }
  out += names.size() == 1 ? " is" : " are";
  out += " still open from the failed attempt: answer N and run vel2lis again";
}

void appendWrittenBefore(std::string& out, const FailedStep& step) {
  appendNameGlyphs(out, step.subject);
  out += ": error: already open: a failed attempt wrote it, and it keeps what that attempt stored; ";
  // The list of open files ends in the same advice, so it is given once either way.
  if (step.stillOpen.empty()) {
    out += "answer N and run vel2lis again";
  } else {
    appendStillOpen(out, step.stillOpen);
  }
}

}  // namespace

std::string txtRefusalCause(std::string_view name) {
  std::string cause(kProgram);
  appendNameGlyphs(cause, name);
  cause +=
      ": error: a .TXT name is refused: its output would be the input itself; give it another extension "
      "(.89T), or convert it with vel2lis-batch -o DIR FILE (another folder) or vel2lis-batch -O OUTPUT FILE";
  return cause;
}

std::string lineFeedWarning(std::string_view inputName) {
  std::string warning(kProgram);
  appendNameGlyphs(warning, inputName);
  warning += ": warning: ";
  warning += kLineFeedsAlone;
  return warning;
}

bool readsAsSeveralWords(std::string_view commandTail) noexcept {
  return commandTail.starts_with('-') || commandTail.find(' ') != std::string_view::npos;
}

std::string failureCause(const FailedStep& step) {
  std::string cause(kProgram);
  if (step.metWrittenFile) {
    appendWrittenBefore(cause, step);
    return cause;
  }
  if (step.metLeftOpenFile && !step.stillOpen.empty()) {
    appendStillOpen(cause, step.stillOpen);
    return cause;
  }
  if (!step.subject.empty()) {
    appendNameGlyphs(cause, step.subject);
    if (step.line > 0) cause += ':' + std::to_string(step.line);
    cause += ": ";
  }
  cause += "error: ";
  cause += step.detail;
  if (step.lineFeedsAlone) {
    cause += "; its ";
    cause += kLineFeedsAlone;
  }
  if (step.commandLineTakenWhole) {
    cause += "; the whole command line is one name (for several files or options: vel2lis-batch)";
  }
  if (!step.stillOpen.empty()) {
    cause += "; ";
    appendStillOpen(cause, step.stillOpen);
  }
  return cause;
}

}  // namespace vel2lis
