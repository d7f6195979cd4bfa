// vel2lis: converts one Vellumix document into Lisorama markup.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "driver/command_line.hpp"
#include "driver/driver.hpp"
#include "platform/posix/posix_files.hpp"
#include "platform/posix/signals.hpp"
#include "platform/posix/standard_streams.hpp"
#include "platform/stream_io.hpp"
#include "platform/posix/system_clock.hpp"
#include "platform/posix/terminal.hpp"
#include "platform/transcript_console.hpp"
#include "platform/posix/descriptor_io.hpp"

namespace {

using vel2lis::ColourDepth;

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A dumb terminal, or one that says nothing of itself, cannot be trusted
// with the alternate screen or cursor movement.
bool terminalTakesEscapes() {
  const std::string_view term = environment("TERM");
  return !term.empty() && term != "dumb";
}

ColourDepth colourDepth() {
  if (!environment("NO_COLOR").empty()) return ColourDepth::none;
  const std::string_view announced = environment("COLORTERM");
  if (announced == "truecolor" || announced == "24bit") return ColourDepth::trueColour;
  return ColourDepth::palette256;
}

std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel2lis;
  openMissingStandardDescriptors();
  const std::string tail = commandTail(argc, argv);
  if (const auto information = informationAsked(tail)) {
    return writeAll(STDOUT_FILENO, *information) == 0 ? exitStatus::done : exitStatus::notWritten;
  }
  installSignalHandlers(restoreTerminalNow);

  std::unique_ptr<Console> console;
  TerminalConsole* screen = nullptr;
  // A window narrower or shorter than the screen gets the transcript: the
  // full screen would wrap every row of it.
  if (::isatty(STDOUT_FILENO) && terminalTakesEscapes() && windowHoldsTheScreen(STDOUT_FILENO)) {
    auto terminal = std::make_unique<TerminalConsole>(STDOUT_FILENO, colourDepth());
    screen = terminal.get();
    followWindowSize(*screen, STDOUT_FILENO);
    console = std::move(terminal);
  } else {
    console = std::make_unique<TranscriptConsole>(STDOUT_FILENO);
  }
  std::unique_ptr<Keyboard> keyboard;
  if (::isatty(STDIN_FILENO)) {
    keyboard = std::make_unique<TerminalKeyboard>(STDIN_FILENO, *console, screen);
  } else {
    keyboard = std::make_unique<DescriptorKeyboard>(*console, STDIN_FILENO);
  }

  SystemClock clock;
  PosixFileSystem files;
  SignalInterrupts interrupts;
  Platform platform{*console, *keyboard, clock, files, interrupts};
  const int status = runProgram(platform, tail);
  console->restoreMode();
  keyboard.reset();
  return status;
}
