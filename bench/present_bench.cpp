// The window's presenting on the CPU, for each scale: one turn of frames
// (360), each expanded where its picture says it changed and scaled into a
// 960 x 720 window's pixels, one turn an iteration. This is the window's
// own cost a frame where no GPU draws (the X server's comes on top).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/window/scalers.h"
#include "pipeline.h"

namespace velmic::bench {
namespace {

constexpr int TURN_FRAMES = 360;
constexpr int WIDTH = 960, HEIGHT = 720;


void BM_Present(benchmark::State& state, Scale scale) {
  const std::vector<Picture> frames = one_turn(Variant::A);
  const PixelTable colours = make_pixel_table(frames[0].palette);
  std::vector<uint32_t> window(static_cast<size_t>(WIDTH) * HEIGHT);
  const Target target{reinterpret_cast<uint8_t*>(window.data()), WIDTH * 4};
  const FitRect where = scaled_rect(scale, WIDTH, HEIGHT);
  std::array<uint32_t, SCREEN_BYTES> expanded{};
  ChangedRows changed;
  SoftScaler scaler;
  for (auto _ : state) {
    for (const Picture& frame : frames) {
      const ScreenRect box = expand_changes(frame, frame.changed, colours, expanded, changed);
      benchmark::DoNotOptimize(scaler.draw(scale, expanded, changed, box, where, target));
    }
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = TURN_FRAMES;
}
BENCHMARK_CAPTURE(BM_Present, nearest, Scale::Nearest)->Name("BM_Present/nearest")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Present, sharp, Scale::Sharp)->Name("BM_Present/sharp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Present, integer, Scale::Integer)->Name("BM_Present/integer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Present, crt, Scale::Crt)->Name("BM_Present/crt")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmic::bench
