// The page's clock: the local date and time the browser gives.
#pragma once

#include "platform/clock.hpp"

namespace vel2lis {

class PageClock final : public Clock {
 public:
  LocalTime now() override;
};

}  // namespace vel2lis
