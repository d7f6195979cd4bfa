// The program's banner, the first thing either screen shows of a run.
#pragma once

#include "console/console.hpp"

namespace vel2lis {

// The title and credits in their colour slots, leaving the normal slot
// selected for what follows.
void drawBanner(Console& console);

}  // namespace vel2lis
