// The rasteriser's fill on the AVX-512 path, in intrinsics: a span of up to
// 64 pixels is one masked store, with no read of the bytes around it and no
// branch on its width. This file has the flags of avx512.cpp.
#include <cstdint>

#include "wide/avx512_raster.h"
#include "wide/kernels.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512VBMI__) && defined(__BMI2__)
#include <immintrin.h>

namespace velmic::avx512 {

namespace {

constexpr int BLOCK = 64;  // pixels a store

// The low 16 bits of the colours of pixels 0..31 (low) and 32..63 (high).
struct Block {
  __m512i low, high;
};

Block first_block(uint32_t k, uint32_t step) {
  const __m512i pixel = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i steps = _mm512_set1_epi16(static_cast<int16_t>(step));
  const __m512i low = _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(k)), _mm512_mullo_epi16(pixel, steps));
  return Block{low, _mm512_add_epi16(low, _mm512_slli_epi16(steps, 5))};
}

// Bits 8..15 of each 16-bit colour: the odd bytes of low, then of high.
__m512i colour_bytes(const Block& b) {
  const __m512i odd = _mm512_set_epi8(127, 125, 123, 121, 119, 117, 115, 113, 111, 109, 107, 105, 103, 101, 99, 97, 95,
                                      93, 91, 89, 87, 85, 83, 81, 79, 77, 75, 73, 71, 69, 67, 65, 63, 61, 59, 57, 55, 53,
                                      51, 49, 47, 45, 43, 41, 39, 37, 35, 33, 31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11,
                                      9, 7, 5, 3, 1);
  return _mm512_permutex2var_epi8(b.low, odd, b.high);
}

// The first n (0..64) bytes of a block at `pixel`; the bytes past them are
// neither read nor written.
void store_first(uint8_t* pixel, uint32_t n, __m512i colours) {
  _mm512_mask_storeu_epi8(pixel, _bzhi_u64(~0ull, n), colours);
}

// A span of more than one block: whole blocks, then the rest.
void fill_long(uint8_t* pixel, uint32_t width, uint32_t k, uint32_t step) {
  const __m512i block_step = _mm512_set1_epi16(static_cast<int16_t>(step * BLOCK));
  Block b = first_block(k, step);
  for (; width > BLOCK; width -= BLOCK, pixel += BLOCK) {
    _mm512_storeu_si512(pixel, colour_bytes(b));
    b.low = _mm512_add_epi16(b.low, block_step);
    b.high = _mm512_add_epi16(b.high, block_step);
  }
  store_first(pixel, width, colour_bytes(b));
}

}  // namespace

// fill_spans() a masked store a span. A row left alone stores nothing, at
// the frame's first byte (its offset may lie past the frame).
void fill_spans_intrinsics(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    const auto width = static_cast<uint32_t>(s.width[i]);
    uint8_t* pixel = frame + (width != 0 ? s.offset[i] : 0);
    if (width <= BLOCK)
      store_first(pixel, width, colour_bytes(first_block(s.colour[i], s.step[i])));
    else
      fill_long(pixel, width, s.colour[i], s.step[i]);
  }
}

}  // namespace velmic::avx512
#endif
