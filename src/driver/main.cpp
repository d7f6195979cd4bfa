// vel2lis: converts one Vellumix document into Lisorama markup.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.hpp"
#include "driver/driver.hpp"
#include "base/failure.hpp"
#include "convert/messages.hpp"
#include "platform/system_errors.hpp"
#include "platform/disk_files.hpp"
#include "platform/breaks.hpp"
#include "platform/standard_streams.hpp"
#include "console/stream_io.hpp"
#include "platform/system_clock.hpp"
#include "platform/terminal.hpp"
#include "console/transcript_console.hpp"
#include "platform/usable_cpus.hpp"
#include "platform/descriptor_channel.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace {

using vel2lis::ColourDepth;

// An unset variable and one set to nothing both come back as an empty view, so callers need only
// test empty(). The view points at the environment's own storage and is not a copy.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// NO_COLOR outranks COLORTERM, and its value does not matter as long as there is one: NO_COLOR=0
// still gives no colour. COLORTERM is matched exactly, so any other spelling falls back to the
// 256-colour palette.
ColourDepth colourDepth() {
  if (!environment("NO_COLOR").empty()) return ColourDepth::none;
  const std::string_view announced = environment("COLORTERM");
  if (announced == "truecolor" || announced == "24bit") return ColourDepth::trueColour;
  return ColourDepth::palette256;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel2lis;
  openMissingStandardDescriptors();
  const std::string tail = dosCommandTail(argc, argv);
  // A request for information ends the run here, before any console or signal handler exists, so
  // its text reaches a pipe or file without screen drawing.
  if (const auto information = informationAsked(tail)) {
    const int error = writeAll(kStandardOutput, *information);
    if (error == 0) return exitStatus::done;
    const std::string what = *information == text::usage ? "the help" : "the version";
    // The result of this write is ignored: if standard error fails too, the exit status is the one
    // report left.
    writeAll(kStandardError, "vel2lis: cannot write " + what +
                                 " to standard output: " + failureKindName(transferFailure(error)) + "\n");
    return exitStatus::notWritten;
  }
  // Registered before a console or keyboard is made, so a terminal mode changed from here on
  // already has its handler.
  installSignalHandlers(restoreTerminalNow);

  // The channels outlive the console and keyboard drawn and read on them.
  DescriptorChannel screenChannel(kStandardOutput);
  DescriptorChannel keyChannel(kStandardInput);
  std::unique_ptr<Console> console;
  // Borrowed view of the object console owns; it stays null when the transcript is used.
  TerminalConsole* screen = nullptr;
  // A window narrower or shorter than the screen gets the transcript: the
  // full screen would wrap every row of it.
  if (terminalTakesEscapes(kStandardOutput) && windowHoldsTheScreen(kStandardOutput)) {
    auto terminal = std::make_unique<TerminalConsole>(screenChannel, colourDepth());
    // Taken before the move below, which leaves terminal empty but does not move the object
    // itself.
    screen = terminal.get();
    followWindowSize(*screen, kStandardOutput);
    console = std::move(terminal);
  } else {
    console = std::make_unique<TranscriptConsole>(screenChannel);
  }
  std::unique_ptr<Keyboard> keyboard;
  // Input is judged apart from output: keys may be typed while the transcript is in use, and then
  // screen is null here.
  if (isTerminal(kStandardInput)) {
    keyboard = std::make_unique<TerminalKeyboard>(kStandardInput, *console, screen);
  } else {
    keyboard = std::make_unique<ChannelKeyboard>(*console, keyChannel);
  }

  SystemClock clock;
  DiskFileSystem files;
  SignalInterrupts interrupts;
  Platform platform{*console, *keyboard, clock, files, interrupts, usableCpus()};
  const int status = runProgram(platform, tail);
  console->restoreMode();
  // The keyboard was built on *console, so it is destroyed while the console still exists.
  keyboard.reset();
  return status;
}
