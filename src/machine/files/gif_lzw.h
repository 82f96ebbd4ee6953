// The LZW compression of a GIF image of 8-bit indices, in which some
// pixels may be written either as their own index or as the image's
// transparent one: those that did not change since the frame before, which
// show the same either way. Each such pixel takes whichever of the two
// continues the string being matched, so that strings run on through
// unchanged stretches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmic {

class LzwEncoder {
 public:
  static constexpr int NO_TRANSPARENT = -1;

  // Appends to `out` the image's data: the minimum code size (8) and the
  // codes in sub-blocks of at most 255 bytes, ended by an empty one. The
  // image is `width` x `height` pixels of `pixels`, rows `stride` apart;
  // with `transparent` set, a pixel whose `before` (same layout) equals
  // it may be written as `transparent`, which no other pixel may be.
  void encode(const uint8_t* pixels, const uint8_t* before, int stride, int width, int height, int transparent,
              std::vector<uint8_t>& out);

 private:
  static constexpr int CLEAR = 256, END = 257, FIRST_FREE = 258, MAX_CODE = 4095;
  static constexpr int TABLE_BITS = 14;

  struct Match {
    int code;        // the string's code
    size_t end;      // one past its last pixel
    bool saw_watch;  // the search passed the string it was told to watch
  };
  static constexpr int SEARCH_VISITS = 8;

  Match longest(int code, size_t pos, int watch) const;
  Match next_string(size_t pos, int previous, int& start) const;
  void reset_table();
  int find(int prefix, int byte) const;  // the code of prefix + byte, or -1
  bool add(int prefix, int byte);  // true when the table was full and is cleared instead
  void put(int code);
  void flush_bits();

  // Open addressing; each slot is (prefix << 8 | byte) << 12 | code.
  std::array<uint32_t, 1 << TABLE_BITS> table_{};
  int next_code_ = FIRST_FREE;
  int width_ = 9;  // bits of the next code
  uint64_t bits_ = 0;  // codes not yet whole bytes, least significant first
  int bit_count_ = 0;
  std::vector<uint8_t> own_;    // the image's pixels, row after row
  std::vector<uint8_t> free_;   // which of them may be written as transparent_ (1) or not (0)
  int transparent_ = NO_TRANSPARENT;
  std::vector<uint8_t> packed_;  // the codes as bytes, before they are cut into sub-blocks
};

}  // namespace velmic
