// The conversion driver: the program from start-up to its end, with the
// restart point every conversion attempt begins at and the recovery that
// sends failures back there.
#pragma once

#include <string_view>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "platform/keyboard.hpp"

namespace vel2lis {

struct Platform {
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  FileSystem& files;
  const Interrupts& interrupts;
};

namespace exitStatus {
inline constexpr int done = 0;           // converted, or the user answered N
inline constexpr int keysEnded = 1;      // the keyboard ran dry before the end
inline constexpr int notWritten = 1;     // the help or the version could not be written
inline constexpr int fatal = 3;          // a failure nothing could recover from
inline constexpr int breakBase = 128;    // plus the signal number
}  // namespace exitStatus

// Runs the whole program on the given platform and returns its exit status.
int runProgram(Platform& platform, std::string_view commandTail);

}  // namespace vel2lis
