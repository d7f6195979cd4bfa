// Where translated text goes. Tokens are small and many, so they gather in a
// buffer that the owner empties in blocks; the write itself is inline and
// costs a compare and a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vel2lis {

// Most tokens are a few bytes long: copying them with two fixed-size moves
// (which may overlap) costs less than a call to memcpy.
inline void copySmallOrLarge(char* to, const char* from, std::size_t count) noexcept {
  if (count >= 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

// The fast paths of a write, shared by a sink and its cursor: each moves the
// bytes and `next` on where there is room, and gives false where there is
// not, leaving the slow path to the caller.
[[gnu::always_inline]] inline bool writeFits(char*& next, const char* end, std::string_view bytes) noexcept {
  if (bytes.size() >= static_cast<std::size_t>(end - next)) return false;
  copySmallOrLarge(next, bytes.data(), bytes.size());
  next += bytes.size();
  return true;
}

// A token of at most eight bytes, kept in eight: one store whatever its
// length, so that tokens of different lengths take the same path.
[[gnu::always_inline]] inline bool shortFits(char*& next, const char* end, const char (&padded)[8],
                                             std::size_t length) noexcept {
  if (static_cast<std::size_t>(end - next) <= sizeof padded) return false;
  std::memcpy(next, padded, sizeof padded);
  next += length;
  return true;
}

// A piece of a text that may be read up to `readable` bytes from its start.
// Between codes the pieces are short and of every length: one 32-byte move,
// where there is room to read and to write, takes the place of a branch on
// the length.
[[gnu::always_inline]] inline bool runFits(char*& next, const char* end, const char* from, std::size_t count,
                                           std::size_t readable) noexcept {
  constexpr std::size_t kMove = 32;
  if (count > kMove || readable < kMove || static_cast<std::size_t>(end - next) <= kMove) return false;
  std::memcpy(next, from, kMove);
  next += count;
  return true;
}

class TextSink {
  friend class SinkCursor;

 public:
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // A write that would fill the buffer, or any write while there is no
  // buffer (room is then zero), goes to the owner instead.
  void write(std::string_view bytes) {
    if (!writeFits(next_, end_, bytes)) overflow(bytes);
  }
  void writeShort(const char (&padded)[8], std::size_t length) {
    if (!shortFits(next_, end_, padded, length)) write(std::string_view(padded, length));
  }
  void writeRun(const char* from, std::size_t count, std::size_t readable) {
    if (!runFits(next_, end_, from, count, readable)) write(std::string_view(from, count));
  }

  // Bytes that still fit before the owner takes them.
  std::size_t room() const noexcept { return static_cast<std::size_t>(end_ - next_); }
  // Bytes written since the buffer was last emptied.
  std::size_t buffered() const noexcept { return static_cast<std::size_t>(next_ - begin_); }

  // Notes that the output of the document line with this number (0 for
  // the title line) ends here, its line end included: an owner that stores
  // the bytes in a file can then cut a failed file back to whole lines.
  // Two stores, whatever the line.
  void lineEnds(std::int64_t lineNumber) noexcept {
    endedLine_ = lineNumber;
    endedAt_ = next_;
  }

 protected:
  // The last line noted since the buffer was last emptied, and where in
  // pending() its output ends.
  struct EndedLine {
    std::int64_t number;
    std::size_t offset;
  };
  TextSink() = default;
  ~TextSink() = default;

  // Called with bytes that do not fit: the owner takes what is pending and them.
  virtual void overflow(std::string_view bytes) = 0;

  void useBuffer(char* begin, std::size_t capacity) noexcept {
    begin_ = next_ = begin;
    end_ = begin + capacity;
    endedAt_ = nullptr;
  }
  std::string_view pending() const noexcept { return {begin_, static_cast<std::size_t>(next_ - begin_)}; }
  std::optional<EndedLine> endedLine() const noexcept {
    if (endedAt_ == nullptr) return std::nullopt;
    return EndedLine{endedLine_, static_cast<std::size_t>(endedAt_ - begin_)};
  }
  void emptyBuffer() noexcept {
    next_ = begin_;
    endedAt_ = nullptr;
  }
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
  // Moves to a larger buffer into which the owner has copied what is pending.
  void useLargerBuffer(char* begin, std::size_t capacity) noexcept {
    const auto held = next_ - begin_;
    if (endedAt_ != nullptr) endedAt_ = begin + (endedAt_ - begin_);
    begin_ = begin;
    next_ = begin + held;
    end_ = begin + capacity;
  }
  // With no room every write reaches overflow.
  void withdrawBuffer() noexcept { begin_ = next_ = end_ = endedAt_ = nullptr; }

 private:
  char* begin_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* endedAt_ = nullptr;  // none noted
  std::int64_t endedLine_ = 0;
};

// Writes many short pieces through a local copy of a sink's write position:
// the sink's own pointers, which any store through char* may alias, are then
// not loaded and stored again around every piece, which would chain each
// write to the one before through memory. Whatever else writes to the sink
// must come between park() and resume(). The cursor's address is never
// handed on, so that it can stay in registers.
class SinkCursor {
 public:
  explicit SinkCursor(TextSink& sink) noexcept : sink_(sink) { resume(); }
  SinkCursor(const SinkCursor&) = delete;
  SinkCursor& operator=(const SinkCursor&) = delete;

  TextSink& sink() const noexcept { return sink_; }
  // Bytes in the sink's buffer, those written through the cursor included.
  std::size_t buffered() const noexcept { return static_cast<std::size_t>(next_ - sink_.begin_); }
  // Hands the write position back to the sink.
  void park() const noexcept { sink_.next_ = next_; }
  // Takes it again, with the buffer the sink has now.
  void resume() noexcept {
    next_ = sink_.next_;
    end_ = sink_.end_;
  }

  // As TextSink's own.
  void write(std::string_view bytes) {
    if (writeFits(next_, end_, bytes)) return;
    const Position now = writeThroughSink(sink_, next_, bytes);
    next_ = now.next;
    end_ = now.end;
  }
  void writeShort(const char (&padded)[8], std::size_t length) {
    if (!shortFits(next_, end_, padded, length)) write(std::string_view(padded, length));
  }
  void writeRun(const char* from, std::size_t count, std::size_t readable) {
    if (!runFits(next_, end_, from, count, readable)) write(std::string_view(from, count));
  }

 private:
  struct Position {
    char* next;
    char* end;
  };
  [[gnu::noinline]] static Position writeThroughSink(TextSink& sink, char* next, std::string_view bytes) {
    sink.next_ = next;
    sink.write(bytes);
    return {sink.next_, sink.end_};
  }

  TextSink& sink_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace vel2lis
