// The program's screen on a Linux terminal. The 16-colour display becomes
// the alternate screen on a black background, and colour slots become 24-bit
// (or nearest 256-colour) foreground colours, or no colour at all when the
// user asks for none. Leaving it puts the user's own screen back, which then
// keeps one line of the run: how it ended.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/screen_cells.hpp"
#include "console/screen_frame.hpp"
#include "console/stream_io.hpp"

namespace vel2lis {

enum class ColourDepth { none, palette256, trueColour };

class TerminalConsole final : public ChannelConsole {
 public:
  TerminalConsole(ByteChannel& channel, ColourDepth depth);
  ~TerminalConsole() override;

  void setMode() override;
  void setColourLevel(int slot, int red, int green, int blue) override;
  void restoreMode() noexcept override;
  void clearScreen() override;
  void selectSlot(int slot) override;
  // Of a run longer than the rows kept, the lines that would scroll out of
  // them before the run ends are not drawn: the screen ends the same.
  void writeSlottedLines(std::span<const SlottedLine> lines) override;
  // Leaves the alternate screen first, so the report stays readable.
  void reportFatal(std::string_view report) noexcept override;
  void keepAfterExit(std::string_view line) override;
  // The cause joins the kept line, on a line of its own below it.
  void tellCause(std::string_view line) override;

  // The screen goes out a frame at a time: only what changed since the
  // last frame, at most every kFrameTime while something changes.
  void flush() override;
  void flushIfDue() override;
  static constexpr std::chrono::milliseconds kFrameTime{50};
  // The window's rows, once the terminal tells them.
  void setWindowRows(int rows) { frame_.setHeight(rows); }

  // For the line editor: the typed text is drawn from where the edit
  // started, the cursor columnsBeforeCursor after that start.
  void startEditedLine();
  void drawEdit(std::string_view typed, std::size_t columnsBeforeCursor);
  void endEditedLine(int column, bool alreadyOnNextRow);
  // What draws the line being edited again after the screen was drawn
  // again or became plain; nothing once the edit ends.
  void followEdit(std::function<void()> redrawEdit) { redrawEdit_ = std::move(redrawEdit); }

  // The window has a new size: the screen is drawn again from the rows it
  // holds, or, when the window no longer holds 80 columns by 25 rows, the
  // full screen is left for the plain transcript, for good.
  void windowResized(int windowColumns, int windowRows);
  bool showsFullScreen() const noexcept { return !plain_; }

  // The escape sequence that draws in the given 0-255 levels; empty without
  // colour.
  static std::string colourEscape(bool foreground, int red, int green, int blue, ColourDepth depth);
  static int nearest256(int red, int green, int blue);

 protected:
  void drawGlyphs(std::string_view bytes) override;
  void drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) override;
  void drawNameCharacter(std::string_view utf8) override;
  void drawLineBreak() override;

 private:
  void redraw(int rows);
  void becomePlain();
  void redrawEdit();
  void composeFrame();
  void drawn();
  bool drawsCells() const { return !plain_; }
  std::uint8_t colourNumber(const std::string& escape);

  ColourDepth depth_;
  bool active_ = false;
  bool plain_ = false;
  ScreenCells cells_;
  ScreenFrame frame_;
  // The colour sequences cells refer to by number: the first is the
  // terminal's own foreground.
  std::vector<std::string> colours_;
  FrameStyle style_;
  std::array<std::uint8_t, 16> slotColours_{};
  std::uint8_t selected_ = 0;
  bool changed_ = false;
  int drawings_ = 0;
  std::chrono::steady_clock::time_point lastFrame_{};
  bool editing_ = false;
  std::int64_t editRow_ = 0;
  int editColumn_ = 0;
  std::string kept_;
  std::vector<std::string> causes_;
  std::function<void()> redrawEdit_;
};

// Async-signal-safe: leaves the alternate screen at once, if it is shown.
void leaveAlternateScreenNow() noexcept;

}  // namespace vel2lis
