// The identities of many paths for the same-file rule, each directory
// resolved once: a run of a thousand documents in one folder would
// otherwise resolve that folder's real path two thousand times.
#pragma once

#include <map>
#include <string>

#include "platform/files.hpp"

namespace vel2lis {

class NameKeys {
 public:
  // What identifyPath gives for path. A name the system might rewrite
  // while resolving it (dots or spaces at its end, a drive or stream
  // colon, bytes beyond ASCII) is resolved whole, as identifyPath does.
  FileIdentity identify(const std::string& path);
  // The name key alone.
  std::string name(const std::string& path);

 private:
  // The directory as written, separator included (or "" for the current
  // one), and its name key, ending in a separator.
  std::map<std::string, std::string, std::less<>> directories_;
};

}  // namespace vel2lis
