// The conversion driver: the program from start-up to its end, with the
// restart point every conversion attempt begins at and the recovery that
// sends failures back there.
#pragma once

#include <string_view>

#include "convert/exit_status.hpp"
#include "platform/clock.hpp"
#include "console/console.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "console/keyboard.hpp"

namespace vel2lis {

struct Platform {
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  FileSystem& files;
  const Interrupts& interrupts;
  unsigned cores = 1;  // processors a large document may be shared out on
};

// Runs the whole program on the given platform and returns its exit status.
int runProgram(Platform& platform, std::string_view commandTail);

}  // namespace vel2lis
