// What the page's tests look at in a conversion: the document converted in
// one go from memory, and the screen's rows with their colour slots.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "memory_screen.hpp"
#include "web/page_conversion.hpp"

namespace vel2lis::pagetest {

struct RowOf {
  std::string text;
  std::vector<int> slots;
  bool operator==(const RowOf&) const = default;
};

inline std::vector<RowOf> pageRows(const PageResult& result) {
  std::vector<RowOf> rows;
  for (const RecordingScreen::Row& row : result.screen.rows()) rows.push_back({row.bytes, row.slots});
  return rows;
}

inline PageResult convertHeld(std::string_view name, std::string_view bytes, PageOptions options = {}) {
  testkit::FixedClock clock(testkit::kTestTime);
  HeldDocument held(bytes);
  return convertOnPage(name, held, options, clock);
}

inline std::string exampleBook() {
  std::ifstream in(std::string(VEL2LIS_EXAMPLES) + "/LIVRE.89T", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vel2lis::pagetest
