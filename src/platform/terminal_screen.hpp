// The program's screen on a Linux terminal. The 16-colour display becomes
// the alternate screen on a black background, and colour slots become 24-bit
// (or nearest 256-colour) foreground colours, or no colour at all when the
// user asks for none. Leaving it puts the user's own screen back, which then
// keeps one line of the run: how it ended.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/held_rows.hpp"
#include "platform/stream_io.hpp"

namespace vel2lis {

enum class ColourDepth { none, palette256, trueColour };

class TerminalConsole final : public DescriptorConsole {
 public:
  TerminalConsole(int descriptor, ColourDepth depth);
  ~TerminalConsole() override;

  void setMode() override;
  void setColourLevel(int slot, int red, int green, int blue) override;
  void restoreMode() noexcept override;
  void clearScreen() override;
  void selectSlot(int slot) override;
  // Leaves the alternate screen first, so the report stays readable.
  void reportFatal(std::string_view report) noexcept override;
  void keepAfterExit(std::string_view line) override;
  // The cause joins the kept line, on a line of its own below it.
  void tellCause(std::string_view line) override;

  // For the line editor, which draws the typed text itself.
  void emit(std::string_view escapeOrGlyphs) {
    if (plain_) return;
    sendColour();
    pending_ += escapeOrGlyphs;
  }
  void startEditedLine();
  void endEditedLine(std::string_view typed, int column, bool alreadyOnNextRow);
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
  void drawLineBreak() override;

 private:
  void redraw(int rows);
  void becomePlain();
  void redrawEdit();

  ColourDepth depth_;
  bool active_ = false;
  bool plain_ = false;
  HeldRows held_;
  std::string kept_;
  std::vector<std::string> causes_;
  std::function<void()> redrawEdit_;
  std::array<std::string, 16> slotEscapes_{};
  void sendColour();

  // The escapes of the colour the terminal draws in now and of the one
  // selected: a selection is sent only before something is drawn in it.
  std::string shownColour_;
  std::string selectedColour_;
};

// Async-signal-safe: leaves the alternate screen at once, if it is shown.
void leaveAlternateScreenNow() noexcept;

}  // namespace vel2lis
