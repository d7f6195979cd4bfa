// The variables of one program run: what translation keeps, and the names
// and the recovery answer, which keep their values until next written.
#pragma once

#include <string>

#include "translate/translation_state.hpp"

namespace vel2lis {

struct ConversionState : TranslationState {
  std::string inputName;
  std::string outputName;
  std::string answer;
};

}  // namespace vel2lis
