// The wide kernels for the instruction set every processor of the target
// has: SSE2 on x86-64, NEON on ARM64, SIMD128 in WebAssembly where enabled.
#include <cstdint>
#include <cstring>
#include <utility>

#include "wide/kernels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#if defined(__AVX__)
#define VELMIC_VECTOR_BYTES 32
#else
#define VELMIC_VECTOR_BYTES 16
#endif

namespace velmic::wide {
#include "wide/kernels.inc"

#if defined(__wasm_simd128__)
namespace {

// The spans in WebAssembly: as the kernels' fill, 16 pixels a block, but
// with each block's colour bytes narrowed from its two halves (packing
// instructions); the kernels' byte shuffle for them takes V8 several times
// as long, slower than a byte at a time. Drawing stage in V8: 26 -> 15 us.
// Nearly every span has at most 32 pixels and ends 32 bytes or more before
// the frame's end: it takes two blocks, each read, blended and written back
// (the second as it was for a span of up to 16, a row left alone both),
// with no test of its width, which is anybody's guess from one span to the
// next.
void fill_spans_simd128(uint8_t* frame, const Spans& s) {
  const v128_t pixel = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    int32_t width = s.width[i], offset = s.offset[i];
    const auto step = static_cast<int16_t>(s.step[i]);
    v128_t low = wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(s.colour[i])),
                                wasm_i16x8_mul(pixel, wasm_i16x8_splat(step)));  // pixels 0..7, low 16 bits
    v128_t high = wasm_i16x8_add(low, wasm_i16x8_splat(static_cast<int16_t>(step * 8)));  // 8..15
    const v128_t block_step = wasm_i16x8_splat(static_cast<int16_t>(step * 16));
    if (static_cast<uint32_t>(width) <= 32 && offset <= SCREEN_BYTES - 32) {
      const int32_t first = width < 16 ? width : 16, second = width - first;  // pixels of each block
      uint8_t* at = frame + offset;
      const v128_t colours = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(low, 8), wasm_u16x8_shr(high, 8));
      wasm_v128_store(at, wasm_v128_bitselect(colours, wasm_v128_load(at), wasm_v128_load(FIRST_BYTES + 32 - first)));
      low = wasm_i16x8_add(low, block_step), high = wasm_i16x8_add(high, block_step);
      const v128_t more = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(low, 8), wasm_u16x8_shr(high, 8));
      wasm_v128_store(at + 16,
                      wasm_v128_bitselect(more, wasm_v128_load(at + 16), wasm_v128_load(FIRST_BYTES + 32 - second)));
      continue;
    }
    if (width == 0) continue;
    for (;; width -= 16, offset += 16) {
      const v128_t colours = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(low, 8), wasm_u16x8_shr(high, 8));
      if (width > 16) {
        wasm_v128_store(frame + offset, colours);
        low = wasm_i16x8_add(low, block_step), high = wasm_i16x8_add(high, block_step);
        continue;
      }
      // The last block: its first `width` bytes, the rest as they were.
      if (offset <= SCREEN_BYTES - 16) {
        const v128_t inside = wasm_v128_load(FIRST_BYTES + 32 - width);
        wasm_v128_store(frame + offset, wasm_v128_bitselect(colours, wasm_v128_load(frame + offset), inside));
      } else {
        uint8_t last[16];
        wasm_v128_store(last, colours);
        for (int j = 0; j < width; ++j) frame[offset + j] = last[j];
      }
      break;
    }
  }
}

}  // namespace

const Kernels KERNELS = {rounded_colours, project_eight, turn_three, nullptr, ranks_of,
                         draw_triangles<fill_spans_simd128>, set_up_spans, fill_spans_simd128};
#else
const Kernels KERNELS = {rounded_colours, project_eight, turn_three, nullptr, ranks_of,
                         draw_triangles<fill_spans>, set_up_spans, fill_spans};
#endif
}  // namespace velmic::wide
