// The memory work every frame needs however it is drawn, and the window
// backend's palette expansion.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "cycles.h"
#include "pipeline.h"
#include "machine/common/pixels.h"

namespace velmic::bench {
namespace {

// The clear and the copy of one frame, and nothing else.
void BM_Floor_memset_memcpy(benchmark::State& state) {
  std::vector<uint8_t> frame(SCREEN_BYTES), screen(SCREEN_BYTES);
  for (auto _ : state) {
    std::memset(frame.data(), 32, frame.size());
    benchmark::ClobberMemory();
    std::memcpy(screen.data(), frame.data(), screen.size());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}

// 64,000 indices of a real frame of variant A to 0xFFRRGGBB pixels.
void BM_Floor_palette_expand(benchmark::State& state) {
  Bench bench(Variant::A);
  for (int frame = 0; frame < 45; ++frame) bench.program->MAIN();
  const PixelTable table = make_pixel_table(palette_of(Variant::A));
  std::vector<uint32_t> pixels(SCREEN_BYTES);
  const Frame indices(bench.platform.screen);
  const std::span<uint32_t, SCREEN_BYTES> out(pixels.data(), SCREEN_BYTES);
  const uint64_t start = tsc();
  for (auto _ : state) {
    expand_frame(indices, table, out);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  pixel_counters(state, SCREEN_BYTES, tsc() - start);
}

BENCHMARK(BM_Floor_memset_memcpy)->Name("BM_Floor/memset_memcpy");
BENCHMARK(BM_Floor_palette_expand)->Name("BM_Floor/palette_expand");

}  // namespace
}  // namespace velmic::bench
