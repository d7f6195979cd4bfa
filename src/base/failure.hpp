// The one way an operation reports that it cannot do its work: it throws a
// Failure. The kind names the condition for whoever reads the code; the
// program itself treats every kind alike.
#pragma once

#include <exception>

namespace vel2lis {

enum class FailureKind {
  alreadyOpen,
  badFileName,
  deviceUnavailable,
  pathNotFound,
  permissionDenied,
  accessError,
  fileNotFound,
  tooManyFiles,
  inputPastEnd,
  diskFull,
  deviceError,
  invalidArgument,
  outOfStringStorage,
  typeMismatch,
};

const char* failureKindName(FailureKind kind) noexcept;

class Failure : public std::exception {
 public:
  // detail, when given, is a static text saying what went wrong in plain words.
  explicit Failure(FailureKind kind, const char* detail = nullptr) noexcept : kind_(kind), detail_(detail) {}
  FailureKind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return failureKindName(kind_); }
  const char* detail() const noexcept { return detail_ != nullptr ? detail_ : failureKindName(kind_); }

 private:
  FailureKind kind_;
  const char* detail_;
};

// The same wording, for a failure to write the screen (the terminal, or
// standard output with the transcript): no document or file is at fault.
const char* screenFailureDetail(FailureKind kind) noexcept;

class ScreenFailure : public Failure {
 public:
  explicit ScreenFailure(FailureKind kind) noexcept : Failure(kind, screenFailureDetail(kind)) {}
};

// Thrown by a key wait when the keyboard can never deliver another key
// (standard input is not a terminal and has ended).
class KeysExhausted : public std::exception {
 public:
  const char* what() const noexcept override { return "no more keys"; }
};

// Thrown at the next safe point after Ctrl-C, SIGTERM or SIGHUP.
class BreakRequest : public std::exception {
 public:
  explicit BreakRequest(int signalNumber) noexcept : signal_(signalNumber) {}
  int signalNumber() const noexcept { return signal_; }
  const char* what() const noexcept override { return "break requested"; }

 private:
  int signal_;
};

}  // namespace vel2lis
