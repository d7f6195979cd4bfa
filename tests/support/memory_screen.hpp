// An in-memory screen: every row that was written, byte for byte, with the
// colour slot of each byte, in the order written (scrolling keeps all rows).
#pragma once

#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "console/console.hpp"
#include "base/failure.hpp"
#include "platform/interrupts.hpp"

namespace vel2lis::testkit {

class MemoryScreen final : public Console {
 public:
  struct Row {
    std::string text;
    std::vector<int> slots;  // one per byte of text
  };

  void setMode() override {
    if (refuseMode) throw Failure(FailureKind::deviceUnavailable);
    modeSet = true;
  }
  void setColourLevel(int slot, int red, int green, int blue) override { levels.push_back({slot, red, green, blue}); }
  void restoreMode() noexcept override { modeSet = false; }
  void clearScreen() override {
    ++clears;
    rows.push_back({"<clear>", {}});
    rows.push_back({});
    homeCursor();
  }
  void selectSlot(int slot) override { slot_ = slot; }
  void reportFatal(std::string_view report) noexcept override { fatalReports.emplace_back(report); }
  void keepAfterExit(std::string_view line) override { kept = line; }
  void tellCause(std::string_view line) override { causes.emplace_back(line); }

  // The rows since the last clear, without the row the cursor stands on
  // when it is empty.
  std::vector<std::string> screenLines() const;
  // Every row ever written, clears shown as "<clear>".
  std::vector<std::string> allLines() const;
  // Every row ever written with its slots, clears as rows "<clear>".
  const std::vector<Row>& allRows() const { return rows; }
  // The slot of the first byte of the last row that begins with text.
  int slotOfRowStartingWith(std::string_view start) const;
  int currentSlot() const { return slot_; }

  struct Level {
    int slot, red, green, blue;
  };
  std::vector<Level> levels;
  std::vector<std::string> fatalReports;
  std::string kept;  // the line the user's own screen keeps at the end
  std::vector<std::string> causes;  // every failure's cause, in order
  int clears = 0;
  bool modeSet = false;
  bool refuseMode = false;

 protected:
  void drawGlyphs(std::string_view bytes) override {
    if (rows.empty()) rows.push_back({});
    rows.back().text += bytes;
    rows.back().slots.insert(rows.back().slots.end(), bytes.size(), slot_);
  }
  void drawLineBreak() override { rows.push_back({}); }

 private:
  std::vector<Row> rows{Row{}};
  int slot_ = 15;
};

// The time the tests' clocks show, unless a test sets its own.
inline constexpr LocalTime kTestTime{2026, 3, 7, 14, 5, 9, 20};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime time) : time_(time) {}
  LocalTime now() override { return time_; }
  void set(LocalTime time) { time_ = time; }

 private:
  LocalTime time_;
};

// A break that arrives after the program has asked a given number of times.
class ScriptedInterrupts final : public Interrupts {
 public:
  int pendingBreak() const noexcept override {
    if (breakAfterChecks < 0) return 0;
    return checks_++ >= breakAfterChecks ? signal : 0;
  }
  int signal = 2;
  int breakAfterChecks = -1;  // never

 private:
  mutable int checks_ = 0;
};

}  // namespace vel2lis::testkit
