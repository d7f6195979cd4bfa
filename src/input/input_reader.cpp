#include "input/input_reader.hpp"

#include <algorithm>
#include <cstring>

#include "base/byte_scan.hpp"
#include "base/failure.hpp"

namespace vel2lis {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEofMark = InputReader::eofMark;

// The bytes that interrupt a run of ordinary line bytes.
const char* findLineStop(const char* from, const char* to) noexcept {
  return findFirstOf<ByteSet<0x00, 0x0A, 0x0D, 0x1A>>(from, to);
}

}  // namespace

InputReader::InputReader(std::size_t bufferSize)
    : storage_(std::max<std::size_t>(bufferSize, 1)), bytes_(storage_.data()) {}

void InputReader::readLinesOf(std::string_view text, const LineRules& rules, std::exception_ptr failureAtEnd) {
  file_.reset();
  identity_ = {};
  chosen_.reset();
  bytes_ = text.data();
  begin_ = 0;
  end_ = text.size();
  filled_ = static_cast<std::int64_t>(text.size());
  readLimit_ = INT64_MAX;
  endState_ = false;
  lineFeedEnds_ = rules.lineFeedEnds;
  seen_ = LineEndsSeen{};
  seen_.bareText = rules.bareText;
  failureAtEnd_ = std::move(failureAtEnd);
}

bool InputReader::isCalculatorSignature(std::string_view firstBytes) noexcept {
  return vel2lis::isCalculatorSignature(firstBytes);
}

void InputReader::openInput(FileSystem& files, std::string_view name) {
  if (isOpen()) throw Failure(FailureKind::alreadyOpen);
  ResolvedName resolved = files.resolve(name);
  file_ = files.openRead(resolved);
  identity_ = FileIdentity{std::move(resolved.identity), file_->key()};
  readLimit_ = INT64_MAX;
  chosen_.reset();
  unknownType_.reset();
  failureAtEnd_ = nullptr;
  forgetReadAhead();
}

void InputReader::chooseVariable(const CalculatorVariable& variable) {
  if (!variable.isText()) throw Failure(FailureKind::invalidArgument, "calculator variable is not text");
  if (!variable.consistent()) throw Failure(FailureKind::invalidArgument, variable.problem);
  chosen_ = ChosenVariable{variable.blockOffset, variable.textStart, variable.blockEnd};
}

// The next read starts again at the first byte of the file.
void InputReader::forgetReadAhead() noexcept {
  bytes_ = storage_.data();
  begin_ = end_ = 0;
  filled_ = 0;
  endState_ = false;
}

std::int64_t InputReader::inputLength() {
  if (chosen_) return chosen_->blockEnd - chosen_->blockOffset;
  return file_->size();
}

void InputReader::close() noexcept {
  file_.reset();
  identity_ = {};
  chosen_.reset();
}

bool InputReader::refill() {
  if (!file_) {  // lines of text in memory
    if (failureAtEnd_) std::rethrow_exception(failureAtEnd_);
    return false;
  }
  const std::size_t got = readBlock(storage_.data());
  bytes_ = storage_.data();
  begin_ = 0;
  end_ = got;
  return got > 0;
}

std::size_t InputReader::blockRequest() const noexcept {
  const auto room = static_cast<std::int64_t>(storage_.size());
  return static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(room, readLimit_ - filled_)));
}

// One read of the file as the buffer takes it, whether into the buffer or
// elsewhere: the file is read in the same pieces however its bytes are
// used, so a failure of reading meets the same byte.
std::size_t InputReader::readBlock(char* into) {
  if (filled_ >= readLimit_) {
    refuseChangedDocument();
    return 0;
  }
  const std::size_t got = file_->read(into, blockRequest());
  filled_ += static_cast<std::int64_t>(got);
  if (got == 0) refuseChangedDocument();
  return got;
}

std::size_t InputReader::takeText(char* into, std::size_t room) {
  if (endState_ || room == 0) return 0;
  std::size_t count = 0;
  if (begin_ == end_ && file_ && room >= blockRequest()) {
    count = readBlock(into);
  } else {
    if (begin_ == end_ && !refill())
      count = 0;
    else {
      count = std::min(room, end_ - begin_);
      std::memcpy(into, bytes_ + begin_, count);
      begin_ += count;
    }
  }
  if (count == 0) {
    endState_ = true;
    return 0;
  }
  if (const void* mark = std::memchr(into, kEofMark, count)) {
    endState_ = true;  // the document ends at the mark; nothing after it is text
    count = static_cast<std::size_t>(static_cast<const char*>(mark) - into);
  }
  return count;
}

// At the document's end: a file cut short or written meanwhile would end a
// conversion of no one version of it, reported as complete.
bool InputReader::refuseChangedDocument() {
  if (file_->changedSinceOpened()) {
    throw Failure(FailureKind::deviceError, "the document changed while it was being read");
  }
  return false;
}

int InputReader::peekByte() {
  if (begin_ == end_ && !refill()) return -1;
  return static_cast<unsigned char>(bytes_[begin_]);
}

void InputReader::readRaw(std::string& into, std::size_t count, bool stopAtEofMark) {
  into.clear();
  while (into.size() < count && !endState_) {
    const int byte = peekByte();
    if (byte < 0 || (stopAtEofMark && byte == kEofMark)) {
      endState_ = true;
      break;
    }
    into.push_back(static_cast<char>(byte));
    ++begin_;
  }
  if (into.size() < count) {
    throw Failure(FailureKind::inputPastEnd, count == signatureLength ? "document shorter than 8 bytes"
                                                                      : "calculator header shorter than 90 bytes");
  }
}

void InputReader::skipCalculatorHeader() {
  if (chosen_) return skipToChosenVariable();
  std::string& firstBytes = assembled_;
  readRaw(firstBytes, signatureLength, true);
  file_->rewind();
  forgetReadAhead();
  seen_ = LineEndsSeen{};
  unknownType_.reset();
  if (!isCalculatorSignature(firstBytes)) {
    seen_.bareText = true;
    return;
  }
  refuseAllButOneTextVariable();
  // The header is binary: a 0x1A in its size or cursor fields means nothing.
  readRaw(firstBytes, headerLength, false);
  // The type tag and checksum that close the file are never text.
  const std::int64_t length = file_->size();
  readLimit_ = std::max<std::int64_t>(length - calculatorTrailerLength, headerLength);
  if (filled_ > readLimit_) {  // the read-ahead may already hold the trailer
    end_ -= static_cast<std::size_t>(filled_ - readLimit_);
    filled_ = readLimit_;
  }
}

// A header that is no consistent table is taken for one text variable, as
// it always has been: only a real table can say the file holds more.
void InputReader::refuseAllButOneTextVariable() {
  FileBytes bytes(*file_);
  const CalculatorTable table = readCalculatorTable(bytes, BlockCheck::layout);
  const CalculatorContent content = table.content;
  file_->rewind();
  if (content == CalculatorContent::oneUnknownVariable) unknownType_ = table.variables.front().typeCode;
  if (content == CalculatorContent::group) {
    throw Failure(FailureKind::invalidArgument, "a group of calculator variables, not one text variable");
  }
  if (content == CalculatorContent::oneOtherVariable) {
    throw Failure(FailureKind::invalidArgument, "calculator variable is not text");
  }
}

// The same limit as a single-variable file's: its text, then 00 E0 and the
// checksum, of which the 00 is dropped by the line rule.
void InputReader::skipToChosenVariable() {
  file_->seek(chosen_->textStart);
  forgetReadAhead();
  filled_ = chosen_->textStart;
  readLimit_ = std::max(chosen_->blockEnd - calculatorTrailerLength, chosen_->textStart);
}

bool InputReader::atEndOfInputAtBoundary() {
  if (endState_) return true;
  const int byte = peekByte();
  if (byte < 0 || byte == kEofMark) endState_ = true;
  return endState_;
}

void InputReader::appendToLine(std::string& line, const char* bytes, std::size_t count) {
  if (count > maxLineLength - line.size()) throw Failure(FailureKind::invalidArgument, lineTooLong);
  line.append(bytes, count);
}

void InputReader::takeLineFeedRun(std::string& line) {
  while (peekByte() == kLf) {
    appendToLine(line, &bytes_[begin_], 1);
    ++begin_;
  }
  // A CR right after the run is an ordinary byte of the line.
  if (peekByte() == kCr) {
    seen_.carriageReturn = true;
    appendToLine(line, &bytes_[begin_], 1);
    ++begin_;
  }
}

// Most lines lie whole in the buffer, plain bytes up to a CR that is not the
// buffer's last byte: such a line is handed over where it stands. Any other
// (zero bytes to drop, LF bytes, a 0x1A, a line cut by the buffer's end) is
// put together by the general rule.
std::string_view InputReader::readLine() {
  if (!endState_ && begin_ < end_) {
    const char* run = &bytes_[begin_];
    const char* bufferEnd = bytes_ + end_;
    const char* stop = findLineStop(run, bufferEnd);
    const auto length = static_cast<std::size_t>(stop - run);
    if (bufferEnd - stop >= 2 && *stop == kCr && length <= maxLineLength) {
      seen_.carriageReturn = true;
      begin_ += length + 1;
      if (bytes_[begin_] == kLf)
        ++begin_;
      else if (bytes_[begin_] == kEofMark)
        endState_ = true;
      return {run, length};
    }
  }
  assembleLine(assembled_);
  return assembled_;
}

void InputReader::assembleLine(std::string& line) {
  line.clear();
  while (!endState_) {
    if (begin_ == end_ && !refill()) {
      endState_ = true;
      return;
    }
    const char* run = &bytes_[begin_];
    const char* stop = findLineStop(run, bytes_ + end_);
    appendToLine(line, run, static_cast<std::size_t>(stop - run));
    begin_ = static_cast<std::size_t>(stop - bytes_);
    if (begin_ == end_) continue;
    switch (*stop) {
      case kEofMark: endState_ = true; return;
      case 0x00: ++begin_; break;
      case kLf:
        seen_.lineFeed = true;
        if (lineFeedEnds_ && seen_.bareText) return endLineAtLineFeed();
        takeLineFeedRun(line);
        break;
      default: {  // CR ends the line, taking a LF that follows it
        seen_.carriageReturn = true;
        ++begin_;
        const int next = peekByte();
        if (next == kLf)
          ++begin_;
        else if (next < 0 || next == kEofMark)
          endState_ = true;
        return;
      }
    }
  }
}

void InputReader::endLineAtLineFeed() {
  ++begin_;
  const int next = peekByte();
  if (next < 0 || next == kEofMark) endState_ = true;
}

void InputReader::nextInputLine(std::string_view& currentLine, std::int32_t& position) {
  position = 0;
  if (atEndOfInput()) throw Failure(FailureKind::inputPastEnd);
  currentLine = readLine();
  if (!currentLine.empty() && currentLine.front() == ' ') position = 1;
}

}  // namespace vel2lis
