// Watches what one GOURAUDSHADE call writes: the frame sits between guard
// bytes, and the call is made over two different backgrounds, so a byte was
// written exactly when it differs from its background in at least one run.
// Shared by the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "proc/gouraud.h"

namespace velmic::probe {

struct Corner {
  int32_t x, y, k;
};
using Triangle = std::array<Corner, 3>;

inline constexpr int GUARD = 4096;  // watched bytes on each side of the frame
inline constexpr int UNTOUCHED = -1;

inline std::string describe(const Triangle& t) {
  std::string s;
  for (const Corner& c : t)
    s += "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.k) + ") ";
  return s;
}

inline bool colours_in_0_255(const Triangle& t) {
  return std::all_of(t.begin(), t.end(), [](const Corner& c) { return c.k >= 0 && c.k <= 255; });
}

// The frame with GUARD bytes before and after it.
class GuardedFrame {
 public:
  static constexpr int SIZE = GUARD + SCREEN_BYTES + GUARD;

  // Fills everything with the background, then draws t.
  Gouraud& draw(const Triangle& t, uint8_t background) {
    std::memset(bytes.data(), background, bytes.size());
    g.X1 = t[0].x, g.Y1 = t[0].y, g.K1 = t[0].k;
    g.X2 = t[1].x, g.Y2 = t[1].y, g.K2 = t[1].k;
    g.X3 = t[2].x, g.Y3 = t[2].y, g.K3 = t[2].k;
    g.GOURAUDSHADE();
    return g;
  }
  uint8_t at(int offset) const { return bytes[GUARD + offset]; }  // offset from the frame's start

  std::vector<uint8_t> bytes = std::vector<uint8_t>(SIZE);
  Gouraud g{std::span<uint8_t, SCREEN_BYTES>(bytes.data() + GUARD, SCREEN_BYTES)};
};

inline constexpr uint8_t BACKGROUND_A = 0x5A;
inline constexpr uint8_t BACKGROUND_B = 0xA5;

// Per frame byte, the colour written or UNTOUCHED; strays counts written
// guard bytes and written bytes of column 319.
struct Picture {
  std::vector<int> pixels = std::vector<int>(SCREEN_BYTES, UNTOUCHED);
  int strays = 0;

  int at(int x, int y) const { return pixels[y * SCREEN_W + x]; }
  int written() const {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](int p) { return p != UNTOUCHED; }));
  }
  bool row_written(int y) const {
    return std::any_of(pixels.begin() + y * SCREEN_W, pixels.begin() + (y + 1) * SCREEN_W,
                       [](int p) { return p != UNTOUCHED; });
  }
};

inline Picture paint(const Triangle& t) {
  GuardedFrame a, b;
  a.draw(t, BACKGROUND_A);
  b.draw(t, BACKGROUND_B);
  Picture p;
  for (int i = 0; i < GuardedFrame::SIZE; ++i) {
    if (a.bytes[i] != b.bytes[i]) continue;
    const int offset = i - GUARD;
    if (offset < 0 || offset >= SCREEN_BYTES || offset % SCREEN_W == SCREEN_W - 1)
      ++p.strays;
    else
      p.pixels[offset] = a.bytes[i];
  }
  return p;
}

// The claims that hold for every input, checked on one triangle: nothing is
// written outside rows 0..199 and columns 0..318, no colour leaves the
// corners' range when the corners' colours are 0..255, and every order of
// the corners draws the same bytes. Empty when they hold, else what failed.
class Checker {
 public:
  static constexpr int OTHER_ORDERS = 5;

  // Compares the given order with the other orders first .. first + count - 1.
  std::string check(const Triangle& t, int first = 0, int count = OTHER_ORDERS) {
    a_.draw(t, BACKGROUND_A);
    b_.draw(t, BACKGROUND_B);
    if (std::string fault = outside(a_, BACKGROUND_A) + outside(b_, BACKGROUND_B); !fault.empty()) return fault;
    if (colours_in_0_255(t)) {
      int lo = 255, hi = 0;
      for (const Corner& c : t) lo = std::min(lo, c.k), hi = std::max(hi, c.k);
      if (std::string fault = colours(a_, BACKGROUND_A, lo, hi) + colours(b_, BACKGROUND_B, lo, hi); !fault.empty())
        return fault;
    }
    static constexpr int ORDERS[OTHER_ORDERS][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int i = first; i < first + count; ++i) {
      const auto& o = ORDERS[i % OTHER_ORDERS];
      const Triangle permuted{t[o[0]], t[o[1]], t[o[2]]};
      other_.draw(permuted, BACKGROUND_A);
      if (other_.bytes != a_.bytes)
        return "corners in order " + std::to_string(o[0]) + std::to_string(o[1]) + std::to_string(o[2]) +
               " draw different bytes";
    }
    return {};
  }

 private:
  // Raw pointers and memcmp keep these scans quick in unoptimised builds.
  // A written byte outside the allowed region differs from its background
  // in at least one of the two runs.
  std::string outside(const GuardedFrame& f, uint8_t background) {
    std::memset(plain_.data(), background, plain_.size());
    const uint8_t* const frame = f.bytes.data() + GUARD;
    if (std::memcmp(f.bytes.data(), plain_.data(), GUARD) != 0) return "wrote before the frame";
    if (std::memcmp(frame + SCREEN_BYTES, plain_.data(), GUARD) != 0) return "wrote after the frame";
    for (int y = 0; y < SCREEN_H; ++y)
      if (frame[y * SCREEN_W + SCREEN_W - 1] != background) return "wrote column 319 of row " + std::to_string(y);
    return {};
  }

  std::string colours(const GuardedFrame& f, uint8_t background, int lo, int hi) {
    bool wrong[256];  // per byte value: written and outside lo..hi
    for (int v = 0; v < 256; ++v) wrong[v] = v != background && (v < lo || v > hi);
    std::memset(plain_.data(), background, plain_.size());
    const uint8_t* const frame = f.bytes.data() + GUARD;
    for (int y = 0; y < SCREEN_H; ++y) {
      const uint8_t* const row = frame + y * SCREEN_W;
      if (std::memcmp(row, plain_.data(), SCREEN_W) == 0) continue;
      for (int x = 0; x < SCREEN_W; ++x)
        if (wrong[row[x]])
          return "colour " + std::to_string(row[x]) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") outside " + std::to_string(lo) + ".." + std::to_string(hi);
    }
    return {};
  }

  GuardedFrame a_, b_, other_;
  std::vector<uint8_t> plain_ = std::vector<uint8_t>(GUARD);  // background bytes to compare with
};

}  // namespace velmic::probe
