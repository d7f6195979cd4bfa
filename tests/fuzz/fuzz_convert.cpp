// A whole program run on one document held in memory: whatever the bytes,
// the run ends (the keys restart once, then answer N) with a sane status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/driver.hpp"
#include "memory_files.hpp"
#include "memory_screen.hpp"
#include "scripted_keyboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vel2lis;
  testkit::MemoryScreen screen;
  testkit::FixedClock clock{{2026, 1, 2, 3, 4, 5, 60}};
  testkit::ScriptedInterrupts interrupts;
  testkit::MemoryFileSystem files;
  files.files["BOOK.89T"] = std::string(reinterpret_cast<const char*>(data), size);
  ScriptedKeyboard keys(screen, "xn");
  Platform platform{screen, keys, clock, files, interrupts};
  const int status = runProgram(platform, "book.89t");
  if (status != 0) std::abort();
  const std::string& output = files.files["BOOK.TXT"];
  // Either the header step failed before anything was written, or the
  // output starts with its title line.
  if (!output.empty() && output.rfind("\xB3"
                                      "BOOK.89T",
                                      0) != 0)
    std::abort();
  return 0;
}
