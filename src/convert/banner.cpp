/*
 * Writes the title, arrow and version on one line and the credits on the next, selecting each slot
 * before its text.
 */
#include "convert/banner.hpp"

#include "convert/messages.hpp"

namespace vel2lis {

void drawBanner(Console& console) {
  console.selectSlot(text::slotBanner);
  console.writeText(text::bannerTitle);
  console.writeText(text::bannerArrow);
  console.writeLine(text::bannerVersion);
  console.selectSlot(text::slotCredits);
  console.writeLine(text::bannerCredits);
  console.selectSlot(text::slotNormal);
}

}  // namespace vel2lis
