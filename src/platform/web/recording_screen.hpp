// The screen of a page: the rows the console receives, with the colour slot
// of each byte, kept for the page to draw; nothing is drawn here. Like a
// terminal's scroll-back it keeps the last rows only, so that a document of
// many notices does not fill the memory with them.
#pragma once

#include <array>
#include <cstdint>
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

  // The rows kept shown, without the one the cursor stands on when it is
  // empty: the last kKeptRows at most, oldest first.
  std::vector<Row> rows() const;
  // Calls visit(const Row&) on each of the same, where they are kept.
  template <typename Visit>
  void forEachShownRow(Visit visit) const {
    for (std::int64_t row = droppedRows(); row <= lastShownRow(); ++row) visit(storedRow(row));
  }
  // The rows before those, no longer kept.
  std::int64_t droppedRows() const noexcept;

  static constexpr std::int64_t kKeptRows = 2000;
  // Slots 1 to 6 at their given levels (index 0 unused).
  const std::array<Level, 7>& levels() const noexcept { return levels_; }
  int clears() const noexcept { return clears_; }

 protected:
  void drawGlyphs(std::string_view bytes) override;
  void drawLineBreak() override;

 private:
  // Row n of those begun is rows_[n % (kKeptRows + 1)]: the rows kept and
  // the cursor's, each row's storage used again by a later one.
  const Row& storedRow(std::int64_t row) const noexcept {
    return rows_[static_cast<std::size_t>(row % (kKeptRows + 1))];
  }
  Row& cursorRow() noexcept { return rows_[static_cast<std::size_t>((begunRows_ - 1) % (kKeptRows + 1))]; }
  std::int64_t lastShownRow() const noexcept;

  std::vector<Row> rows_{Row{}};
  std::int64_t begunRows_ = 1;
  std::array<Level, 7> levels_{};
  int slot_ = 6;
  int clears_ = 0;
};

}  // namespace vel2lis
