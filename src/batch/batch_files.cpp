/*
 * Hands writes on to the plain file system, and throws for an empty name or any attempt to write
 * through standard input's files.
 */
#include "batch/batch_files.hpp"

#include <string>

#include "base/failure.hpp"

namespace vel2lis {

ResolvedName BatchFiles::resolve(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  return ResolvedName{std::string(name), {}};
}

std::unique_ptr<OutputFile> BatchFiles::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  // Resolved again because resolve above fills in the path alone.
  return plain_.openWrite(plain_.resolve(name.path), vet);
}

std::unique_ptr<OutputFile> StandardInputFiles::openWrite(const ResolvedName&, const WriteVetting&) {
  throw Failure(FailureKind::accessError, "standard input is only read");
}

}  // namespace vel2lis
