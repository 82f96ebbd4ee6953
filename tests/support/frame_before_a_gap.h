// A frame whose last byte is the last of its page, with a page behind it
// that is not there: a read or write past the frame faults in every build,
// not only under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmic::test {

class FrameBeforeAGap {
 public:
  FrameBeforeAGap();
  ~FrameBeforeAGap();
  FrameBeforeAGap(const FrameBeforeAGap&) = delete;
  FrameBeforeAGap& operator=(const FrameBeforeAGap&) = delete;
  uint8_t* data() { return frame_; }  // null when it could not be made

 private:
  uint8_t* base_ = nullptr;
  uint8_t* frame_ = nullptr;
  size_t size_ = 0;
};

}  // namespace velmic::test
