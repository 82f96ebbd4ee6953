// --record's encoders: one turn of frames (360) encoded into a GIF or an
// animated PNG, one turn an iteration, each picture saying the rows its
// frame's copy took. The encoders run off the frame loop, on a thread of
// their own; this is their whole cost a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pipeline.h"
#include "machine/files/zlib_deflater.h"
#include "machine/files/gif_encoder.h"

namespace velmic::bench {
namespace {

constexpr int TURN_FRAMES = 360;


void BM_GifEncode(benchmark::State& state, Variant variant) {
  const std::vector<Picture> frames = one_turn(variant);
  size_t bytes = 0;
  for (auto _ : state) {
    GifEncoder encoder;
    bytes = 0;
    for (const Picture& frame : frames) {
      encoder.add(frame);
      bytes += encoder.bytes().size();
      encoder.bytes().clear();  // as the sink takes them to the file
    }
    if (!encoder.finish()) {
      state.SkipWithError("no GIF");
      return;
    }
    bytes += encoder.bytes().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = TURN_FRAMES;
}
BENCHMARK_CAPTURE(BM_GifEncode, A, Variant::A)->Name("BM_GifEncode/A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifEncode, B, Variant::B)->Name("BM_GifEncode/B")->Unit(benchmark::kMillisecond);

void BM_ApngEncode(benchmark::State& state, Variant variant) {
  const std::vector<Picture> frames = one_turn(variant);
  size_t bytes = 0;
  for (auto _ : state) {
    ZlibDeflater deflater;
    ApngEncoder encoder(deflater);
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
