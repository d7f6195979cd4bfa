// The exit statuses of both programs.
#pragma once

namespace vel2lis::exitStatus {

enum : int {
  done = 0,  // converted (every document), or the user answered N
  keysEnded = 1,  // interactive: the keyboard ran dry before the end
  notWritten = 1,  // interactive: the help or the version could not be written
  documentFailed = 1,  // batch: some document was not converted
  usageError = 2,  // batch: the command line cannot be carried out
  fatal = 3,  // interactive: a failure nothing could recover from
  breakBase = 128,  // plus the signal number that ended the program
};

}  // namespace vel2lis::exitStatus
