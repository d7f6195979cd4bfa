/*
 * Puts a concrete class behind Clock, giving the present as LocalTime.
 */
#pragma once

#include "platform/clock.hpp"

namespace vel2lis {

class SystemClock final : public Clock {
 public:
  LocalTime now() override;
};

}  // namespace vel2lis
