// The rasteriser's fill on the AVX-512 path, in intrinsics: a span of up to
// 32 pixels is one masked store, with no read of the bytes around it. (A
// 64-byte store a span of up to 64 measures a quarter slower in the drawing
// stage.) This file has the flags of avx512.cpp.
#include <cstdint>

#include "wide/avx512_raster.h"
#include "wide/kernels.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__BMI2__)
#include <immintrin.h>

namespace velmic::avx512 {

namespace {

constexpr int BLOCK = 32;  // pixels a store

// The low 16 bits of the colours of pixels 0..31 of a span.
__m512i first_block(uint32_t k, uint32_t step) {
  const __m512i pixel = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i steps = _mm512_set1_epi16(static_cast<int16_t>(step));
  return _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(k)), _mm512_mullo_epi16(pixel, steps));
}

// Bits 8..15 of each 16-bit colour of a block, the first n (0..32) of them
// stored at `pixel`; the bytes past them are neither read nor written.
void store_first(uint8_t* pixel, uint32_t n, __m512i block) {
  _mm512_mask_cvtepi16_storeu_epi8(pixel, _bzhi_u32(~0u, n), _mm512_srli_epi16(block, 8));
}

// A span of more than one block: whole blocks, then the rest.
void fill_long(uint8_t* pixel, uint32_t width, uint32_t k, uint32_t step) {
  const __m512i block_step = _mm512_set1_epi16(static_cast<int16_t>(step * BLOCK));
  __m512i block = first_block(k, step);
  for (; width > BLOCK; width -= BLOCK, pixel += BLOCK) {
    store_first(pixel, BLOCK, block);
    block = _mm512_add_epi16(block, block_step);
  }
  store_first(pixel, width, block);
}

}  // namespace

// fill_spans() a masked store a span; a row left alone stores nothing, at
// the frame's first byte.
void fill_spans_intrinsics(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    const auto width = static_cast<uint32_t>(s.width[i]);
    uint8_t* pixel = frame + s.offset[i];
    if (width <= BLOCK)
      store_first(pixel, width, first_block(s.colour[i], s.step[i]));
    else
      fill_long(pixel, width, s.colour[i], s.step[i]);
  }
}

}  // namespace velmic::avx512
#endif
