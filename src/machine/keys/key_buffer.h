// The PC keyboard buffer: BIOS scan codes, oldest first.
//
// Like the BIOS buffer it holds 15 keystrokes; a keystroke typed into a full
// buffer is dropped (the PC beeped). Peek leaves the oldest key pending.
#pragma once

#include <array>
#include <cstdint>

namespace velmic {

inline constexpr uint8_t SCAN_ESC = 0x01;

class KeyBuffer {
 public:
  static constexpr int CAPACITY = 15;

  bool push(uint8_t scan) {
    if (count_ == CAPACITY) return false;
    keys_[(head_ + count_) % CAPACITY] = scan;
    ++count_;
    return true;
  }
  // Scan code of the oldest key, or -1 when the buffer is empty.
  int peek() const { return count_ == 0 ? -1 : keys_[head_]; }
  void clear() { head_ = count_ = 0; }
  int size() const { return count_; }

 private:
  std::array<uint8_t, CAPACITY> keys_{};
  int head_ = 0;   // position of the oldest key
  int count_ = 0;  // keys pending
};

}  // namespace velmic
