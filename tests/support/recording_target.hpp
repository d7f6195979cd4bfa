// Collects what translation writes: output bytes, log lines and notices on
// an in-memory screen.
#pragma once

#include <string>
#include <vector>

#include "driver/notice.hpp"
#include "memory_screen.hpp"
#include "translate/translate.hpp"

namespace vel2lis::testkit {

struct RecordingTarget final : TranslationTarget {
  MemoryScreen screen;
  RecordingTarget() : TranslationTarget(sink_) {}

  std::string output;
  std::vector<std::string> log;
  void writeLogLine(std::string_view text) override { log.emplace_back(text); }
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    vel2lis::showNotice(screen, slot, text, onceFlag);
  }

 private:
  StringSink sink_{output};
};

}  // namespace vel2lis::testkit
