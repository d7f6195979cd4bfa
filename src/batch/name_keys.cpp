#include "batch/name_keys.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/dos_names.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

// A last component that every system keeps as it is when it makes a full
// path of it: letters, digits and a few marks, ending in neither a dot nor
// a space, and not "." or "..".
bool keptAsWritten(std::string_view name) {
  constexpr std::string_view kMarks = "._-+~ ";
  const bool plain = std::all_of(name.begin(), name.end(), [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x80 && std::isalnum(byte)) || kMarks.find(c) != std::string_view::npos;
  });
  return plain && !name.empty() && name.back() != '.' && name.back() != ' ';
}

}  // namespace

FileIdentity NameKeys::identify(const std::string& path) { return FileIdentity{name(path), keyOfPath(path)}; }

std::string NameKeys::name(const std::string& path) {
  const std::size_t separator = lastPathSeparator(path);
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string_view name = std::string_view(path).substr(nameStart);
  if (!keptAsWritten(name)) return sameFileName(path);
  const std::string_view directory = std::string_view(path).substr(0, nameStart);
  auto known = directories_.find(directory);
  if (known == directories_.end()) {
    // The key of a plain name in that directory, less that name.
    std::string probe = sameFileName(std::string(directory) + "A");
    if (!probe.ends_with('A')) return sameFileName(path);
    probe.pop_back();
    known = directories_.emplace(std::string(directory), std::move(probe)).first;
  }
  return known->second + upperCased(name);
}

}  // namespace vel2lis
