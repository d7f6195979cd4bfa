// vel2lis: converts one Vellumix document into Lisorama markup.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "platform/posix_files.hpp"
#include "platform/signals.hpp"
#include "platform/standard_streams.hpp"
#include "platform/stream_io.hpp"
#include "platform/system_clock.hpp"
#include "platform/terminal.hpp"

namespace {

bool terminalAnnouncesTrueColour() {
  const char* announced = std::getenv("COLORTERM");
  if (announced == nullptr) return false;
  const std::string_view value = announced;
  return value == "truecolor" || value == "24bit";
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
  installSignalHandlers(restoreTerminalNow);

  std::unique_ptr<Console> console;
  TerminalConsole* screen = nullptr;
  if (::isatty(STDOUT_FILENO)) {
    auto terminal = std::make_unique<TerminalConsole>(STDOUT_FILENO, terminalAnnouncesTrueColour());
    screen = terminal.get();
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
  const int status = runProgram(platform, commandTail(argc, argv));
  console->restoreMode();
  keyboard.reset();
  return status;
}
