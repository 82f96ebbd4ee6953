#include "machine/common/pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmic {

namespace {

// Entry i with its red, green and blue scaled to 8 bits, shifted into place.
PixelTable table_of(Palette dac, int red_shift, int blue_shift) {
  PixelTable table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t r = dac_to_8bit(dac[3 * i]);
    const uint32_t g = dac_to_8bit(dac[3 * i + 1]);
    const uint32_t b = dac_to_8bit(dac[3 * i + 2]);
    table[i] = 0xFF000000u | r << red_shift | g << 8 | b << blue_shift;
  }
  return table;
}

// `count` pixels of `in` to `out`, sixteen at a time. Most of a frame is
// long runs of one index (the clear colour around the sphere), so a block
// that repeats the last index of the block before it is written as four
// stores of one pixel; any other block goes through the table four pixels
// to a store.
void expand_span(const uint8_t* in, size_t count, const PixelTable& table, uint32_t* out) {
#if defined(__SSE2__)
  static_assert(SCREEN_W % 16 == 0);
  __m128i last_index = _mm_set1_epi8(static_cast<char>(in[0]));  // the run's index, 16 times
  __m128i last_pixel = _mm_set1_epi32(static_cast<int>(table[in[0]]));  // its pixel, 4 times
  for (size_t k = 0; k < count; k += 16, in += 16, out += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, last_index)) == 0xFFFF) {
      for (int q = 0; q < 16; q += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), last_pixel);
      continue;
    }
    for (int q = 0; q < 16; q += 4) {
      const __m128i four = _mm_setr_epi32(static_cast<int>(table[in[q]]), static_cast<int>(table[in[q + 1]]),
                                          static_cast<int>(table[in[q + 2]]), static_cast<int>(table[in[q + 3]]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), four);
    }
    last_index = _mm_set1_epi8(static_cast<char>(in[15]));
    last_pixel = _mm_set1_epi32(static_cast<int>(table[in[15]]));
  }
#else
  for (size_t k = 0; k < count; ++k) out[k] = table[in[k]];
#endif
}

}  // namespace

PixelTable make_pixel_table(Palette dac) { return table_of(dac, 16, 0); }

PixelTable make_rgba_table(Palette dac) { return table_of(dac, 0, 16); }

void expand_frame(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels) {
  expand_span(indices.data(), SCREEN_BYTES, table, pixels.data());
}

void expand_rows(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels, ScreenRect rows) {
  const ScreenRect on = rows.on_screen();
  if (on.empty()) return;
  const size_t first = static_cast<size_t>(on.y0) * SCREEN_W;
  expand_span(indices.data() + first, static_cast<size_t>(on.height()) * SCREEN_W, table, pixels.data() + first);
}

}  // namespace velmic
