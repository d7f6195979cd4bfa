// The line translation done the plain way, one character at a time with no
// run copying: what the fast scan must always agree with.
#pragma once

#include <string_view>
#include <vector>

#include "recording_target.hpp"
#include "convert/conversion_state.hpp"
#include "translate/translate.hpp"

namespace vel2lis::testkit {

void referenceTranslateLine(ConversionState& state, TranslationTarget& target);

// One line translated as the reader hands it over (position 1 after a
// leading space), with what it wrote kept and a failure noted, not thrown.
struct TranslatedLine {
  // A buffer of a few bytes makes tokens meet the buffer's end everywhere.
  explicit TranslatedLine(std::size_t bufferSize = 0) : recorder(bufferSize) {}
  RecordingTarget recorder;
  ConversionState state;
  bool failed = false;
};

// The plain reference, or the window scan with each form of window masks.
enum class Scan { reference, plainMasks, sse2Masks, avx2Masks };

// The window scans this processor runs: the plain masks always.
std::vector<Scan> windowScans();
const char* nameOf(Scan scan);

// The line must outlive result.state's view of it.
void translateWith(Scan scan, TranslatedLine& result, std::string_view line);

}  // namespace vel2lis::testkit
