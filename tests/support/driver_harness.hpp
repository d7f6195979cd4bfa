// Runs the whole program against the in-memory screen, scripted keys, a
// fixed clock and real files in a temporary directory.
#pragma once

#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "full_disk_files.hpp"
#include "memory_screen.hpp"
#include "scripted_keyboard.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis::testkit {

// Processors the program is told it has, whatever the machine running the
// tests has: enough for a large document to be shared out.
inline constexpr unsigned kSharedOutCores = 4;

struct ProgramRun {
  TempDir dir;
  MemoryScreen screen;
  FixedClock clock{kTestTime};
  ScriptedInterrupts interrupts;
  std::vector<std::string> fullDisk;  // names whose writing meets a full disk
  unsigned cores = kSharedOutCores;
  int status = -1;
  std::size_t keysLeft = 0;

  int run(std::string_view commandTail, std::string keys) {
    ScriptedKeyboard keyboard(screen, std::move(keys));
    DiskFileSystem real(dir.path().string());
    FullDiskFiles files(real, fullDisk);
    Platform platform{screen, keyboard, clock, files, interrupts, cores};
    status = runProgram(platform, commandTail);
    keysLeft = keyboard.unread();
    return status;
  }

  std::string read(std::string_view name) const { return dir.read(name); }
  void write(std::string_view name, std::string_view bytes) const { dir.write(name, bytes); }
  bool exists(std::string_view name) const { return dir.exists(name); }
  std::vector<std::string> lines() const { return screen.screenLines(); }
  std::vector<std::string> all() const { return screen.allLines(); }
};

}  // namespace vel2lis::testkit
