// The screen of a page: every row the console receives, with the colour
// slot of each byte, kept for the page to draw; nothing is drawn here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace vel2lis {

class RecordingScreen final : public Console {
 public:
  struct Row {
    std::string bytes;  // code page 437
    std::vector<int> slots;  // one per byte
  };
  struct Level {
    int red = 0, green = 0, blue = 0;  // 0 to 63
  };

  void setMode() override {}
  void setColourLevel(int slot, int red, int green, int blue) override;
  void restoreMode() noexcept override {}
  // Rows written before a clear stay: the page shows a run whole.
  void clearScreen() override;
  void selectSlot(int slot) override { slot_ = slot; }
  void reportFatal(std::string_view report) noexcept override;

  // The rows, without the one the cursor stands on when it is empty.
  std::vector<Row> rows() const;
  // The same, where they are kept (valid until the next write).
  std::span<const Row> shownRows() const noexcept;
  // Slots 1 to 6 at their given levels (index 0 unused).
  const std::array<Level, 7>& levels() const noexcept { return levels_; }
  int clears() const noexcept { return clears_; }

 protected:
  void drawGlyphs(std::string_view bytes) override;
  void drawLineBreak() override { rows_.emplace_back(); }

 private:
  std::vector<Row> rows_{Row{}};
  std::array<Level, 7> levels_{};
  int slot_ = 6;
  int clears_ = 0;
};

}  // namespace vel2lis
