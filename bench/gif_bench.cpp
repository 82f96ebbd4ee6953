// --record's encoders: one turn of frames (360) encoded into a GIF or an
// animated PNG, one turn an iteration, each picture saying the rows its
// frame's copy took. The encoders run off the frame loop, on a thread of
// their own; this is their whole cost a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline.h"
#include "machine/files/apng_encoder.h"
#include "machine/files/gif_encoder.h"

namespace velmic::bench {
namespace {

constexpr int TURN_FRAMES = 360;

std::vector<Picture> one_turn(Variant variant) {
  Bench bench(variant);
  std::vector<Picture> frames(TURN_FRAMES);
  for (Picture& frame : frames) {
    bench.program->MAIN();
    frame.pixels = bench.platform.screen;
    frame.palette = palette_of(variant);
    frame.changed = bench.platform.copied;
  }
  return frames;
}

void BM_GifEncode(benchmark::State& state, Variant variant) {
  const std::vector<Picture> frames = one_turn(variant);
  const std::string path = (std::filesystem::temp_directory_path() / "velmic-bench.gif").string();
  uintmax_t bytes = 0;
  for (auto _ : state) {
    GifEncoder encoder;
    std::string error;
    if (!encoder.open(path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (const Picture& frame : frames) encoder.add(frame);
    if (!encoder.finish(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    bytes = std::filesystem::file_size(path);
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = TURN_FRAMES;
}
BENCHMARK_CAPTURE(BM_GifEncode, A, Variant::A)->Name("BM_GifEncode/A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifEncode, B, Variant::B)->Name("BM_GifEncode/B")->Unit(benchmark::kMillisecond);

void BM_ApngEncode(benchmark::State& state, Variant variant) {
  const std::vector<Picture> frames = one_turn(variant);
  size_t bytes = 0;
  for (auto _ : state) {
    ApngEncoder encoder;
    std::string error;
    for (const Picture& frame : frames)
      if (!encoder.add(frame, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    std::vector<uint8_t> png;
    encoder.finish(png);
    bytes = png.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = TURN_FRAMES;
}
BENCHMARK_CAPTURE(BM_ApngEncode, A, Variant::A)->Name("BM_ApngEncode/A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApngEncode, B, Variant::B)->Name("BM_ApngEncode/B")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmic::bench
