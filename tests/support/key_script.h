// Reproducible scripts of the six control keys for long in-process runs.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "velmic.h"

namespace velmic::test {

namespace keys {
constexpr uint8_t LEFT = 0x4B, RIGHT = 0x4D, UP = 0x48, DOWN = 0x50, PLUS = 0x4E, MINUS = 0x4A;
constexpr uint8_t CONTROL_KEYS[] = {LEFT, RIGHT, UP, DOWN, PLUS, MINUS};
}  // namespace keys

// A reproducible key script: it opens with the long holds of its run, then
// goes at random: holds of one key from one frame to thousands, idle
// stretches, and bursts of several keys in one frame (only the first of
// which may act). It leans back when the light is far out, so that a long
// soak keeps coming back to the sphere.
struct Hold {
  uint8_t key;
  uint64_t frames;
};

class KeyScript {
 public:
  KeyScript(uint64_t seed, std::vector<Hold> opening, bool bursty)
      : rng_(seed), opening_(std::move(opening)), bursty_(bursty) {}

  std::vector<uint8_t> next(const VelmicProgram& v) {
    while (left_ == 0) plan(v);
    --left_;
    std::vector<uint8_t> keys;
    if (key_ != 0) keys.push_back(key_);
    if (burst_) {
      const uint64_t extra = 1 + below(3);
      for (uint64_t i = 0; i < extra; ++i) keys.push_back(random_key());
    }
    return keys;
  }

 private:
  uint64_t below(uint64_t n) { return rng_() % n; }
  uint8_t random_key() { return keys::CONTROL_KEYS[below(6)]; }

  void plan(const VelmicProgram& v) {
    burst_ = false;
    if (held_ < opening_.size()) {
      key_ = opening_[held_].key;
      left_ = opening_[held_++].frames;
      return;
    }
    const uint64_t kind = below(10);
    key_ = random_key();
    if (kind < 7) {
      burst_ = bursty_;
      left_ = 1 + below(64);
    } else if (kind == 7) {
      left_ = 500 + below(4500);
    } else if (kind == 8) {
      key_ = 0;
      left_ = 1 + below(200);
    } else {
      burst_ = true;
      left_ = 1 + below(30);
    }
    if (v.LZZ > 10 && key_ == keys::PLUS) key_ = keys::MINUS;
    if (v.LZZ < -10 && key_ == keys::MINUS) key_ = keys::PLUS;
  }

  std::mt19937_64 rng_;        // its sequence is fixed by the standard
  std::vector<Hold> opening_;
  bool bursty_;                // bursts are the rule, not the exception
  size_t held_ = 0;            // holds of opening_ done
  uint8_t key_ = 0;            // the key of the current stretch, 0 for none
  uint64_t left_ = 0;          // frames of the current stretch still to come
  bool burst_ = false;         // extra keys behind key_ in every frame
};

}  // namespace velmic::test
