/*
 * Equal name keys settle it first; otherwise both identities must hold an equal file.
 */
#include "convert/same_file.hpp"

namespace vel2lis {

bool sameFile(const FileIdentity& a, const FileIdentity& b) noexcept {
  if (a.empty() || b.empty()) return false;
  if (!a.name.empty() && a.name == b.name) return true;
  return a.file && b.file && *a.file == *b.file;
}

}  // namespace vel2lis
