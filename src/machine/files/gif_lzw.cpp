#include "machine/files/gif_lzw.h"

#include <algorithm>
#include <cstddef>

namespace velmic {

namespace {

constexpr uint32_t EMPTY = 0xFFFFFFFF;  // no string has prefix 4095: it is never assigned

uint32_t slot_of(uint32_t key, int bits) { return (key * 2654435761u) >> (32 - bits); }

}  // namespace

void LzwEncoder::reset_table() {
  table_.fill(EMPTY);
  next_code_ = FIRST_FREE;
  width_ = 9;
}

int LzwEncoder::find(int prefix, int byte) const {
  const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(byte);
  for (uint32_t at = slot_of(key, TABLE_BITS);; at = (at + 1) & (table_.size() - 1)) {
    const uint32_t entry = table_[at];
    if (entry == EMPTY) return -1;
    if (entry >> 12 == key) return static_cast<int>(entry & 0xFFF);
  }
}

// When the table is full it is cleared, as the decoder does on the clear
// code: a table made for one part of the picture serves the next part less.
// True when it was.
bool LzwEncoder::add(int prefix, int byte) {
  if (next_code_ >= MAX_CODE) {
    put(CLEAR);
    reset_table();
    return true;
  }
  const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(byte);
  uint32_t at = slot_of(key, TABLE_BITS);
  while (table_[at] != EMPTY) at = (at + 1) & (table_.size() - 1);
  table_[at] = key << 12 | static_cast<uint32_t>(next_code_);
  ++next_code_;
  return false;
}

// Codes go out least significant bit first. The decoder, one entry behind
// the encoder, widens its codes once its table reaches 2^width entries:
// so the encoder widens when the code it would assign next reaches it.
void LzwEncoder::put(int code) {
  bits_ |= static_cast<uint64_t>(code) << bit_count_;
  bit_count_ += width_;
  if (bit_count_ >= 32) {
    const size_t at = packed_.size();
    packed_.resize(at + 4);
    for (int i = 0; i < 4; ++i) packed_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bits_ >> (8 * i));
    bits_ >>= 32;
    bit_count_ -= 32;
  }
  if (next_code_ >= (1 << width_) && width_ < 12) ++width_;
}

void LzwEncoder::flush_bits() {
  for (; bit_count_ > 0; bit_count_ -= 8, bits_ >>= 8) packed_.push_back(static_cast<uint8_t>(bits_));
  bits_ = 0;
  bit_count_ = 0;
}

// The longest string of the table that the pixels from `pos` on can be
// written as, starting from the string `code` ending just before `pos`;
// each free pixel may be matched as its own index or as the transparent
// one. A bounded search: where both ways go on, a few branches are tried.
// It notes whether it passed the string `watch`.
LzwEncoder::Match LzwEncoder::longest(int code, size_t pos, int watch) const {
  Match best{code, pos, false};
  struct Step {
    int code;
    size_t pos;
  };
  Step stack[SEARCH_VISITS];
  int depth = 0;
  stack[depth++] = {code, pos};
  bool saw = false;
  for (int visits = 0; depth > 0 && visits < SEARCH_VISITS; ++visits) {
    Step s = stack[--depth];
    // Follow one way to its end, leaving the other for later.
    for (;;) {
      saw |= s.code == watch;
      if (s.pos > best.end) best = {s.code, s.pos, false};
      if (s.pos == own_.size()) break;
      const int by_own = find(s.code, own_[s.pos]);
      const int by_transparent = free_[s.pos] ? find(s.code, transparent_) : -1;
      if (by_own < 0 && by_transparent < 0) break;
      if (by_own >= 0 && by_transparent >= 0 && depth < SEARCH_VISITS) stack[depth++] = {by_own, s.pos + 1};
      s = {by_transparent >= 0 ? by_transparent : by_own, s.pos + 1};
    }
  }
  best.saw_watch = saw;
  return best;
}

// The string that starts at `pos`, after the string `previous`: for a free
// pixel, from the index whose string runs further. Its first index is
// `start`.
LzwEncoder::Match LzwEncoder::next_string(size_t pos, int previous, int& start) const {
  start = own_[pos];
  const Match by_own = longest(start, pos + 1, previous);
  if (!free_[pos]) return by_own;
  const Match by_transparent = longest(transparent_, pos + 1, previous);
  if (by_own.end > by_transparent.end) return by_own;
  start = transparent_;
  return by_transparent;
}

void LzwEncoder::encode(const uint8_t* pixels, const uint8_t* before, int stride, int width, int height,
                        int transparent, std::vector<uint8_t>& out) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  own_.resize(count);
  free_.assign(count, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    const uint8_t* old = before + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* own = own_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    std::copy(row, row + width, own);
    if (transparent == NO_TRANSPARENT) continue;
    uint8_t* free = free_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) free[x] = old[x] == row[x];
  }
  transparent_ = transparent;
  packed_.clear();
  reset_table();
  put(CLEAR);
  int start = 0;
  Match match = next_string(0, -1, start);
  for (;;) {
    put(match.code);
    if (match.end == own_.size()) break;
    const int previous = match.code;
    const size_t pos = match.end;
    match = next_string(pos, previous, start);
    // The decoder's next entry: this string and the next one's first index.
    // Only a search that passed this string can go on through the entry.
    // A cleared table takes a new search in any case.
    if (add(previous, start) || match.saw_watch) match = longest(start, pos + 1, -1);
  }
  put(END);
  flush_bits();
  out.push_back(8);  // the minimum code size: 8-bit indices
  for (size_t at = 0; at < packed_.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed_.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed_.begin() + static_cast<ptrdiff_t>(at), packed_.begin() + static_cast<ptrdiff_t>(at + n));
  }
  out.push_back(0);
}

}  // namespace velmic
