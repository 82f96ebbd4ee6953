// The animated PNG of --record NAME.png, decoded by Python's PIL (a decoder
// not written here): every frame must come back index for index, each
// showing 1/70.086 s, each box after the first holding all that changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dumps.h"
#include "image_files.h"
#include "machine/files/apng_sink.h"
#include "run_process.h"
#include "synthetic_frames.h"
#include "velmic.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace test;

const std::string KEYS = "3:4B,6:48,9:4E,12:4D,15:50,18:4A,21:4B,200:4D,201:4D,300:48";

// The program's frames at 1x over a turn and at 4:3, with the light moving.
TEST(Apng, RunDecodesToTheDumpAtItsRate) {
  struct Case {
    const char* path;
    Variant variant;
    uint32_t scale;
    int frames;
  };
  const Case cases[] = {{VELMIC_A_PATH, Variant::A, 0, 360}, {VELMIC_B_PATH, Variant::B, 2, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::string dump = fresh_path("run.raw"), png = fresh_path("run.png");
    std::vector<std::string> args{"--headless", "--frames", std::to_string(c.frames), "--keys", KEYS,
                                  "--dump",     dump,       "--record",               png};
    if (c.scale != 0) args.insert(args.end(), {"--capture-4-3", std::to_string(c.scale)});
    const auto r = run_process(c.path, args);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Pixels> frames = frames_of(read_file(dump));
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
    const Size size = c.scale == 0 ? Size{} : Size{320 * static_cast<int>(c.scale), 240 * static_cast<int>(c.scale)};
    if (c.scale != 0)
      for (Pixels& f : frames) f = at_size(f, size);
    expect_apng_of(png, frames, scaled(palette_of(c.variant)), size);
    std::string error;
    const auto decoded = decode_with_pil(png, error);
    ASSERT_TRUE(decoded) << error;
    double total_ms = 0;
    for (double d : decoded->durations_ms) total_ms += d;
    EXPECT_NEAR(total_ms, 1000.0 * c.frames / 70.086, 1.0) << "the frames' time at 70.086 Hz";
  }
}

// At most 40% of the GIF of the same frames.
TEST(Apng, TurnIsAtMostTwoFifthsOfTheGif) {
  for (const char* program : {VELMIC_A_PATH, VELMIC_B_PATH}) {
    SCOPED_TRACE(program);
    const std::string png = fresh_path("turn.png"), gif = fresh_path("turn.gif");
    ASSERT_EQ(run_process(program, {"--headless", "--frames", "360", "--record", png}).exit_code, 1);
    ASSERT_EQ(run_process(program, {"--headless", "--frames", "360", "--record", gif}).exit_code, 1);
    const auto png_bytes = std::filesystem::file_size(png), gif_bytes = std::filesystem::file_size(gif);
    std::printf("%s, 360 frames: APNG %ju bytes, GIF %ju\n", program, static_cast<uintmax_t>(png_bytes),
                static_cast<uintmax_t>(gif_bytes));
    EXPECT_LE(png_bytes * 10, gif_bytes * 4);
  }
}

struct Block {
  int x, y, w, h;
  bool on_zero = false;  // on a screen of index 0, else of every other index
};

// Frames of a block moving over the screen, each picture saying only the
// rows that changed (the first says rows 0 to 9 only, as a recording
// started in the middle of a run is told), fed to a sink at `scale`.
std::string record_blocks(const std::vector<Block>& blocks, uint32_t scale, std::vector<Pixels>& shown) {
  const std::string path = fresh_path("blocks.png");
  std::string error;
  auto sink = ApngSink::open(path, error, CaptureSize::at_4_3(scale));
  EXPECT_TRUE(sink) << error;
  if (!sink) return path;
  const auto palette = ramp_palette(0);
  const Size size = scale == 0 ? Size{} : Size{320 * static_cast<int>(scale), 240 * static_cast<int>(scale)};
  Pixels before;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    Pixels frame = frame_with_block(b.x, b.y, b.w, b.h, 255);
    if (b.on_zero)
      for (uint8_t& pixel : frame) pixel = pixel == 255 ? 255 : 0;
    Picture p = picture_of(frame, palette, i + 1);
    p.changed = i == 0 ? ScreenRect::rows(0, 10) : rows_changed(before, frame);
    sink->frame(p);
    shown.push_back(scale == 0 ? frame : at_size(frame, size));
    before = frame;
  }
  EXPECT_TRUE(sink->finish(error)) << error;
  return path;
}

// A box a row or a column short, or a first frame that is not whole, shows
// as a frame that decodes to other pixels.
TEST(Apng, BoxesHoldEveryChange) {
  struct Case {
    const char* name;
    uint32_t scale;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"one frame", 0, {{10, 10, 5, 5}}},
      {"on a screen of index 0", 0, {{10, 10, 5, 5, true}, {11, 10, 5, 5, true}}},
      {"moves", 0, {{0, 0, 10, 10}, {1, 0, 10, 10}, {1, 1, 10, 10}, {150, 80, 30, 20}, {149, 79, 30, 20}}},
      {"at the screen's edges", 0, {{0, 0, 4, 4}, {316, 196, 4, 4}, {0, 196, 4, 4}, {316, 0, 4, 4}, {316, 196, 4, 4}}},
      {"one pixel", 0, {{100, 100, 1, 1}, {101, 100, 1, 1}, {101, 101, 1, 1}, {319, 199, 1, 1}}},
      {"repeats lengthen a frame", 0, {{7, 7, 3, 3}, {7, 7, 3, 3}, {7, 7, 3, 3}, {8, 7, 3, 3}, {7, 7, 3, 3}}},
      {"4:3", 1, {{0, 0, 10, 10}, {1, 1, 10, 10}, {310, 190, 10, 10}, {3, 5, 1, 1}, {4, 6, 1, 1}}},
      {"4:3 twice", 2, {{0, 0, 10, 10}, {319, 199, 1, 1}, {100, 17, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Pixels> shown;
    const std::string path = record_blocks(c.blocks, c.scale, shown);
    const Size size = c.scale == 0 ? Size{} : Size{320 * static_cast<int>(c.scale), 240 * static_cast<int>(c.scale)};
    expect_apng_of(path, shown, scaled(ramp_palette(0)), size);
  }
}

// A 16-bit delay holds 131 periods of 500/35043 s: a still picture longer
// than that goes on in another frame.
TEST(Apng, LongStillsSplitIntoFramesOfWholePeriods) {
  std::vector<Block> blocks(131 + 131 + 5, Block{20, 20, 5, 5});
  blocks.push_back({21, 20, 5, 5});
  std::vector<Pixels> shown;
  const std::string path = record_blocks(blocks, 0, shown);
  std::string error;
  const auto a = decode_with_pil(path, error);
  ASSERT_TRUE(a) << error;
  ASSERT_EQ(a->frames.size(), 4u);
  constexpr double PERIOD_MS = 1000.0 * 500 / 35043;
  const double periods[] = {131, 131, 5, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(a->durations_ms[i], periods[i] * PERIOD_MS, 1e-9) << i;
    EXPECT_TRUE(a->frames[i] == shown[i < 3 ? 0 : shown.size() - 1]) << i;
  }
}

// Nothing to write, or frames in two palettes: one line, and no file.
TEST(Apng, RecordingThatCannotBeWrittenLeavesNoFile) {
  struct Case {
    const char* name;
    int frames;
    bool new_palette;
    const char* said;
  };
  const Case cases[] = {{"no frame", 0, false, "no frame was shown"},
                        {"a new palette", 3, true, "the palette changed at frame 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fresh_path("refused.png");
    std::string error;
    auto sink = ApngSink::open(path, error);
    ASSERT_TRUE(sink) << error;
    const Pixels frame = frame_with_block(0, 0, 1, 1, 250);
    for (int n = 1; n <= c.frames; ++n)
      sink->frame(picture_of(frame, ramp_palette(c.new_palette && n == c.frames ? 3 : 0), static_cast<uint64_t>(n)));
    EXPECT_FALSE(sink->finish(error));
    EXPECT_EQ(error.find(path), 0u) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(leftover_temporaries(path));
  }
}

}  // namespace
}  // namespace velmic
