// Checksums of frames: FNV-1a over bytes, and over 64-bit words where
// thousands of frames must be summed quickly (the sanitizer build too).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace velmic::test {

inline uint64_t fnv1a(std::span<const uint8_t> bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}
inline uint64_t fnv1a(std::string_view bytes) {
  return fnv1a(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// FNV-1a over 64-bit words, fed frame after frame.
struct WordChecksum {
  uint64_t h = 14695981039346656037ull;
  void add(uint64_t word) { h = (h ^ word) * 1099511628211ull; }
  void add_bytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      add(word);
    }
  }
};

}  // namespace velmic::test
