// The line translation done the plain way, one character at a time with no
// run copying: what the fast scan must always agree with.
#pragma once

#include "translate/translate.hpp"

namespace vel2lis::testkit {

void referenceTranslateLine(ConversionState& state, TranslationTarget& target);

}  // namespace vel2lis::testkit
