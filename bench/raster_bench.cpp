// The rasteriser alone, on triangles from a few pixels up to the whole
// screen, so the cost per triangle and the cost per pixel can be told apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "cycles.h"
#include "proc/gouraud.h"
#include "wide/kernels.h"

namespace velmic::bench {
namespace {

struct Corners {
  int32_t x1, y1, x2, y2, x3, y3;
};

// A scalene triangle about s pixels across, around the screen's centre;
// s = 0 stands for one that covers the whole screen.
Corners triangle_of_size(int32_t s) {
  if (s == 0) return {-1000, -1000, 2000, -1000, 500, 3000};
  return {160 - s / 2, 100 - s / 2, 160 + s / 2, 100 - s / 4, 160 - s / 4, 100 + s / 2};
}

void draw(Gouraud& g, const Corners& c) {
  g.X1 = c.x1, g.Y1 = c.y1, g.K1 = 10;
  g.X2 = c.x2, g.Y2 = c.y2, g.K2 = 250;
  g.X3 = c.x3, g.Y3 = c.y3, g.K3 = 128;
  g.GOURAUDSHADE();
}

void BM_Raster(benchmark::State& state, int32_t size) {
  auto frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>();
  Gouraud g(*frame);
  g.wide = kernels_for(best_path());  // the path the program takes
  const Corners corners = triangle_of_size(size);
  draw(g, corners);  // colours 10..250: every written pixel is non-zero
  const auto pixels = std::count_if(frame->begin(), frame->end(), [](uint8_t v) { return v != 0; });
  const uint64_t start = tsc();
  for (auto _ : state) {
    draw(g, corners);
    benchmark::ClobberMemory();
  }
  pixel_counters(state, static_cast<double>(pixels), tsc() - start);
  state.counters["pixels"] = static_cast<double>(pixels);
}

// The drawing pass's way (draw_all) with a list of 96 triangles of one size,
// spread over a grid of 12 by 8 positions 4 pixels apart round the centre:
// the time of the whole list, and "ns/tri" per triangle, to set beside one
// triangle's GOURAUDSHADE above.
void BM_RasterPass(benchmark::State& state, int32_t size) {
  constexpr int COUNT = 96;
  auto frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>();
  auto list = std::make_unique<Triangles>();
  Gouraud g(*frame);
  g.wide = kernels_for(best_path());
  const Corners c = triangle_of_size(size);
  for (int i = 0; i < COUNT; ++i) {
    const int32_t dx = 4 * (i % 12 - 6), dy = 4 * (i / 12 - 4);
    list->X1[i] = c.x1 + dx, list->Y1[i] = c.y1 + dy, list->K1[i] = 10;
    list->X2[i] = c.x2 + dx, list->Y2[i] = c.y2 + dy, list->K2[i] = 250;
    list->X3[i] = c.x3 + dx, list->Y3[i] = c.y3 + dy, list->K3[i] = 128;
  }
  list->count = COUNT;
  for (auto _ : state) {
    g.draw_all(*list);
    benchmark::ClobberMemory();
  }
  state.counters["ns/tri"] = benchmark::Counter(static_cast<double>(state.iterations()) * COUNT / 1e9,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool registered = [] {
  for (int32_t size : {4, 8, 16, 32, 64, 128, 200})
    benchmark::RegisterBenchmark(("BM_Raster/" + std::to_string(size)).c_str(), BM_Raster, size);
  benchmark::RegisterBenchmark("BM_Raster/screen", BM_Raster, 0);
  for (int32_t size : {4, 16, 32})
    benchmark::RegisterBenchmark(("BM_RasterPass/" + std::to_string(size)).c_str(), BM_RasterPass, size);
  return true;
}();

}  // namespace
}  // namespace velmic::bench
