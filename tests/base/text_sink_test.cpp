// Writes through a sink cursor reach the sink as writes to the sink itself
// would, whatever the room left and wherever the buffer is emptied.
#include "base/text_sink.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vel2lis {
namespace {

// A buffer of a chosen size; what the owner takes is kept in order.
class SmallBufferSink final : public TextSink {
 public:
  explicit SmallBufferSink(std::size_t capacity) : buffer_(capacity + 1) { useBuffer(buffer_.data(), capacity); }
  std::string everything() const { return taken_ + std::string(pending()); }
  int overflows() const { return overflows_; }

 private:
  void overflow(std::string_view bytes) override {
    taken_ += pending();
    taken_ += bytes;
    emptyBuffer();
    ++overflows_;
  }
  std::vector<char> buffer_;
  std::string taken_;
  int overflows_ = 0;
};

constexpr char kPadded[8] = {'\\', '1', '5', '1', 'p', 'a', 'd', '!'};

// Source text readable well past every piece taken from it.
const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}();

// The same writes, by the cursor or by the sink; in the middle another
// writer writes to the sink itself, between park() and resume().
template <class Writer>
void writeAll(Writer& to, TextSink& sink, const std::function<void()>& park, const std::function<void()>& resume) {
  for (std::size_t count = 0; count <= 40; count += 3) {
    to.writeRun(kText.data() + count, count, kText.size() - count);
    to.writeShort(kPadded, 1 + count % 8);
    to.write(std::string_view(kText).substr(count, count * 2));
    if (count == 21) {
      park();
      sink.write("<other writer>");
      resume();
    }
  }
  // A run near the end of its text, where 32 bytes cannot be read.
  to.writeRun(kText.data() + kText.size() - 5, 5, 5);
}

TEST(SinkCursor, WritesWhatTheSinkWouldWhateverTheRoom) {
  for (const std::size_t capacity : std::vector<std::size_t>{0, 1, 7, 8, 9, 31, 32, 33, 40, 64, 100, 4096}) {
    SmallBufferSink direct(capacity);
    writeAll(
        direct, direct, [] {}, [] {});
    SmallBufferSink viaCursor(capacity);
    SinkCursor cursor(viaCursor);
    writeAll(
        cursor, viaCursor, [&] { cursor.park(); }, [&] { cursor.resume(); });
    cursor.park();
    EXPECT_EQ(viaCursor.everything(), direct.everything()) << "capacity " << capacity;
    EXPECT_EQ(viaCursor.overflows(), direct.overflows()) << "capacity " << capacity;
  }
}

// Until park(), the sink's own position has not moved.
TEST(SinkCursor, TheSinkSeesTheBytesOnlyOnceParked) {
  SmallBufferSink sink(64);
  SinkCursor cursor(sink);
  cursor.write("abc");
  EXPECT_EQ(sink.everything(), "");
  cursor.park();
  EXPECT_EQ(sink.everything(), "abc");
}

}  // namespace
}  // namespace vel2lis
