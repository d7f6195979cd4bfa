/*
 * Builds the names of temporaries and reads the process id back out of them. Both directions go
 * through temporaryPrefix, so a change to the layout there reaches maker and finder alike; the
 * part after the prefix is spelled out in each.
 */
#include "platform/temporary_names.hpp"

#include <algorithm>
#include <charconv>

namespace vel2lis {

namespace {

constexpr std::string_view kMark = ".vel2lis-";
constexpr std::size_t kLongestHost = 32;
constexpr std::size_t kRandomPart = 6;  // "XXXXXX"
constexpr std::size_t kLongestProcessId = 20;

// The first bytes of name, at most limit, not cut inside a UTF-8 sequence.
std::string_view cutToFit(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // name[end] is the first byte dropped; while it continues a character, the cut moves back to
  // that character's start. With a limit of 32 and a three-byte character at 31 to 33, 31 bytes
  // are kept.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

std::string hostTag(std::string_view hostName) {
  std::string tag(cutToFit(hostName, kLongestHost));
  std::replace_if(
      tag.begin(), tag.end(), [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20; }, '_');
  return tag.empty() ? "host" : tag;
}

// Room is left for the longest process id, so that every temporary of one
// output shares one prefix.
std::string temporaryPrefix(std::string_view outputBase, std::string_view host) {
  // With a 32-byte host this is 1 + 9 + 32 + 1 + 20 + 1 + 6 = 70, which leaves 185 bytes for the
  // output's name.
  const std::size_t fixed = 1 + kMark.size() + host.size() + 1 + kLongestProcessId + 1 + kRandomPart;
  const std::size_t room = kLongestEntryName > fixed ? kLongestEntryName - fixed : 0;
  std::string prefix = ".";
  prefix += cutToFit(outputBase, room);
  prefix += kMark;
  prefix += host;
  prefix += '-';
  return prefix;
}

std::string temporaryPattern(std::string_view outputBase, std::string_view host, std::uint64_t processId) {
  return temporaryPrefix(outputBase, host) + std::to_string(processId) + "-XXXXXX";
}

std::optional<std::uint64_t> temporaryMaker(std::string_view entryName, std::string_view outputBase,
                                            std::string_view host) {
  const std::string prefix = temporaryPrefix(outputBase, host);
  if (!entryName.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = entryName.substr(prefix.size());
  std::uint64_t processId = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), processId);
  const std::size_t digits = static_cast<std::size_t>(end - rest.data());
  // "1234-abcdef" passes: 4 digits and 4 + 1 + 6 = 11 bytes. The size is compared before
  // rest[digits] is read, which keeps that index in range; a number too large for 64 bits fails
  // through error.
  if (error != std::errc() || digits == 0 || rest.size() != digits + 1 + kRandomPart || rest[digits] != '-') {
    return std::nullopt;
  }
  return processId;
}

}  // namespace vel2lis
