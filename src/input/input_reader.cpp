#include "input/input_reader.hpp"

#include <algorithm>

#include "base/byte_scan.hpp"
#include "base/failure.hpp"

namespace vel2lis {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEofMark = 0x1A;

// The bytes that interrupt a run of ordinary line bytes.
const char* findLineStop(const char* from, const char* to) noexcept {
  return findFirstOf<ByteSet<0x00, 0x0A, 0x0D, 0x1A>>(from, to);
}

}  // namespace

InputReader::InputReader(std::size_t bufferSize) : buffer_(std::max<std::size_t>(bufferSize, 1)) {}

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
  forgetReadAhead();
}

void InputReader::chooseVariable(const CalculatorVariable& variable) {
  if (!variable.isText()) throw Failure(FailureKind::invalidArgument, "calculator variable is not text");
  if (!variable.consistent()) throw Failure(FailureKind::invalidArgument, variable.problem);
  chosen_ = ChosenVariable{variable.blockOffset, variable.textStart, variable.blockEnd};
}

// The next read starts again at the first byte of the file.
void InputReader::forgetReadAhead() noexcept {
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
  if (filled_ >= readLimit_) return refuseChangedDocument();
  const auto room = static_cast<std::int64_t>(buffer_.size());
  const auto wanted = static_cast<std::size_t>(std::min(room, readLimit_ - filled_));
  const std::size_t got = file_->read(buffer_.data(), wanted);
  begin_ = 0;
  end_ = got;
  filled_ += static_cast<std::int64_t>(got);
  return got > 0 || refuseChangedDocument();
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
  return static_cast<unsigned char>(buffer_[begin_]);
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
  const CalculatorContent content = readCalculatorTable(bytes, BlockCheck::layout).content;
  file_->rewind();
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

bool InputReader::atEndOfInput() {
  if (endState_) return true;
  const int byte = peekByte();
  if (byte < 0 || byte == kEofMark) endState_ = true;
  return endState_;
}

void InputReader::appendToLine(std::string& line, const char* bytes, std::size_t count) {
  if (count > maxLineLength - line.size()) throw Failure(FailureKind::invalidArgument, "line longer than 32766 bytes");
  line.append(bytes, count);
}

void InputReader::takeLineFeedRun(std::string& line) {
  while (peekByte() == kLf) {
    appendToLine(line, &buffer_[begin_], 1);
    ++begin_;
  }
  // A CR right after the run is an ordinary byte of the line.
  if (peekByte() == kCr) {
    seen_.carriageReturn = true;
    appendToLine(line, &buffer_[begin_], 1);
    ++begin_;
  }
}

// Most lines lie whole in the buffer, plain bytes up to a CR that is not the
// buffer's last byte: such a line is handed over where it stands. Any other
// (zero bytes to drop, LF bytes, a 0x1A, a line cut by the buffer's end) is
// put together by the general rule.
std::string_view InputReader::readLine() {
  if (!endState_ && begin_ < end_) {
    const char* run = &buffer_[begin_];
    const char* bufferEnd = buffer_.data() + end_;
    const char* stop = findLineStop(run, bufferEnd);
    const auto length = static_cast<std::size_t>(stop - run);
    if (bufferEnd - stop >= 2 && *stop == kCr && length <= maxLineLength) {
      seen_.carriageReturn = true;
      begin_ += length + 1;
      if (buffer_[begin_] == kLf) ++begin_;
      else if (buffer_[begin_] == kEofMark) endState_ = true;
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
    const char* run = &buffer_[begin_];
    const char* stop = findLineStop(run, buffer_.data() + end_);
    appendToLine(line, run, static_cast<std::size_t>(stop - run));
    begin_ = static_cast<std::size_t>(stop - buffer_.data());
    if (begin_ == end_) continue;
    switch (*stop) {
      case kEofMark:
        endState_ = true;
        return;
      case 0x00:
        ++begin_;
        break;
      case kLf:
        seen_.lineFeed = true;
        if (lineFeedEnds_ && seen_.bareText) return endLineAtLineFeed();
        takeLineFeedRun(line);
        break;
      default: {  // CR ends the line, taking a LF that follows it
        seen_.carriageReturn = true;
        ++begin_;
        const int next = peekByte();
        if (next == kLf) ++begin_;
        else if (next < 0 || next == kEofMark) endState_ = true;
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
