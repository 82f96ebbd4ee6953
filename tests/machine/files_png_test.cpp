// The screenshot sink fed made-up frames, decoded with libpng.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image_files.h"
#include "machine/files/png_sink.h"
#include "run_process.h"
#include "synthetic_frames.h"

namespace velmic {
namespace {

using namespace test;

TEST(PngSink, KeepsTheWantedFrameOrTheLast) {
  Synthetic s;
  for (int i = 0; i < 5; ++i) {
    s.frames.push_back(frame_with_block(10 * i, 3 * i, 8, 8, static_cast<uint8_t>(250 + i)));
    s.palettes.push_back(ramp_palette(i));
  }
  struct Case {
    std::optional<uint64_t> wanted;
    size_t expected;  // index into s
  };
  for (const Case& c : {Case{std::nullopt, 4}, Case{1, 0}, Case{3, 2}, Case{5, 4}}) {
    const std::string path = fresh_path("synthetic.png");
    std::string error;
    auto sink = PngSink::open(path, c.wanted, error);
    ASSERT_TRUE(sink) << error;
    feed(*sink, s);
    ASSERT_TRUE(sink->finish(error)) << error;
    expect_png_of(path, s.frames[c.expected], scaled(s.palettes[c.expected]));
  }
}

}  // namespace
}  // namespace velmic
