/*
 * Checks file names by DOS-like rules and splits them into components. The check functions return
 * nothing and refuse a name by throwing Failure, with one kind for malformed names and another for
 * devices and drive prefixes. Case is folded for ASCII letters only, whatever the locale.
 */
#include "platform/dos_names.hpp"

#include <algorithm>
#include <cstring>

#include "base/failure.hpp"

namespace vel2lis {

bool isDeviceName(std::string_view component) {
  // Only the part before the first dot counts, so nul.txt is a device too.
  const std::string base = upperCased(component.substr(0, component.find('.')));
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices)) return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

char upperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upperAscii);
  return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

bool isNameSeparator(char c) noexcept { return c == '\\' || c == '/'; }

void checkNameCharacters(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  // Tested before the loop, which would refuse the colon as a bad file name instead.
  if (name.size() >= 2 && name[1] == ':') throw Failure(FailureKind::deviceUnavailable);
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // strchr would also match a zero byte, at its string's terminator, but the first test has
    // already caught that.
    if (byte < 0x20 || byte == 0x7F || std::strchr("<>|\"*?:", c) != nullptr) {
      throw Failure(FailureKind::badFileName);
    }
  }
}

void checkNameComponent(std::string_view component) {
  if (component == "." || component == "..") return;
  if (component.empty() || component.front() == '.') throw Failure(FailureKind::badFileName);
  if (isDeviceName(component)) throw Failure(FailureKind::deviceUnavailable);
}

std::vector<std::string> splitNameComponents(std::string_view name) {
  std::vector<std::string> components;
  // One leading separator is skipped; a doubled or trailing one yields an empty component, which
  // checkNameComponent refuses.
  std::size_t start = (!name.empty() && isNameSeparator(name.front())) ? 1 : 0;
  for (;;) {
    std::size_t stop = start;
    while (stop < name.size() && !isNameSeparator(name[stop])) ++stop;
    components.emplace_back(name.substr(start, stop - start));
    if (stop >= name.size()) break;
    start = stop + 1;
  }
  return components;
}

}  // namespace vel2lis
