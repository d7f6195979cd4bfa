// Keys given in advance, for tests: each byte one key, as standard input
// gives them when it is not a terminal.
#pragma once

#include <string>

#include "console/byte_keyboard.hpp"

namespace vel2lis {

class ScriptedKeyboard final : public ByteKeyboard {
 public:
  ScriptedKeyboard(Console& echo, std::string keys) : ByteKeyboard(echo), keys_(std::move(keys)) {}
  std::size_t unread() const { return keys_.size() - next_; }

 protected:
  int nextByte() override {
    if (next_ == keys_.size()) return -1;
    return static_cast<unsigned char>(keys_[next_++]);
  }

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

}  // namespace vel2lis
