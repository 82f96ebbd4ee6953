// The GIF recorder fed made-up frames, decoded with giflib: every frame
// shown must come back index for index and colour for colour, in as few
// images as the frames allow, each covering only what changed.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image_files.h"
#include "machine/files/gif_sink.h"
#include "run_process.h"
#include "synthetic_frames.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace test;

// A recording of `s` in a fresh file; its path. With `tight`, the pictures
// say only the rows that changed (synthetic_frames.h).
std::string record(const Synthetic& s, const std::string& name, bool tight = false) {
  const std::string path = fresh_path(name);
  std::string error;
  auto sink = GifSink::open(path, error);
  EXPECT_TRUE(sink) << error;
  if (!sink) return path;
  feed(*sink, s, tight);
  EXPECT_TRUE(sink->finish(error)) << error;
  return path;
}

TEST(GifSink, DecodesToEveryFrameShown) {
  const auto grey = ramp_palette(0), other = ramp_palette(5);
  // Each case: frames (as the block's corner), the palette of each frame
  // (0 or 1), and the images and delays expected after merging.
  struct Step {
    int x, y;
    int palette;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {"one frame", {{10, 10, 0}}, {2}},
      {"every frame moves", {{0, 0, 0}, {1, 0, 0}, {300, 180, 0}, {5, 150, 0}, {0, 0, 0}}, {2, 2, 2, 2, 2}},
      {"changes only at the corners", {{0, 0, 0}, {310, 190, 0}, {0, 190, 0}, {310, 0, 0}}, {2, 2, 2, 2}},
      {"runs merge", {{7, 7, 0}, {7, 7, 0}, {7, 7, 0}, {9, 9, 0}, {9, 9, 0}, {7, 7, 0}}, {6, 4, 2}},
      {"a new palette is a new image", {{7, 7, 0}, {7, 7, 1}, {7, 7, 1}, {8, 7, 1}, {8, 7, 0}}, {2, 4, 2, 2}},
      {"the first palette can change", {{7, 7, 1}, {7, 7, 0}, {7, 7, 0}}, {2, 4}},
  };
  for (const Case& c : cases)
  for (const bool tight : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (tight ? ", the pictures saying the rows that changed" : ""));
    Synthetic s;
    for (const Step& step : c.steps) {
      s.frames.push_back(frame_with_block(step.x, step.y, 10, 10, 255));
      s.palettes.push_back(step.palette == 0 ? grey : other);
    }
    const std::string path = record(s, "synthetic.gif", tight);
    expect_gif_of(path, s.frames, scaled_all(s));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif);
    std::vector<int> delays;
    for (const auto& image : gif->images) delays.push_back(image.delay_cs);
    EXPECT_EQ(delays, c.delays);
    // Only images in a palette other than the first frame's carry a table.
    for (size_t i = 0; i < gif->images.size(); ++i)
      EXPECT_EQ(gif->images[i].local_palette, gif->images[i].palette != gif->images[0].palette) << i;
  }
}

// The repeat check looks only at the rows the picture says changed: a frame
// that differs in a single row is no repeat.
TEST(GifSink, FrameChangedInOneRowIsNoRepeat) {
  const auto palette = ramp_palette(0);
  Synthetic s;
  s.frames = {frame_with_block(0, 0, 4, 4, 250), frame_with_block(0, 0, 4, 4, 250), frame_with_block(0, 0, 4, 4, 250)};
  s.frames[1][50 * SCREEN_W + 7] = 251;
  s.frames[2] = s.frames[1];
  s.frames[2][60 * SCREEN_W + 9] = 252;
  s.palettes.assign(3, palette);
  const std::string path = record(s, "one-row.gif", true);
  expect_gif_of(path, s.frames, scaled_all(s));
}

TEST(GifSink, ImagesAfterTheFirstCoverOnlyWhatChanged) {
  const auto palette = ramp_palette(0);
  Synthetic s;
  s.frames = {frame_with_block(0, 0, 4, 4, 250), frame_with_block(100, 50, 4, 4, 250)};
  s.palettes = {palette, palette};
  const auto gif = read_gif(record(s, "area.gif"));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 2u);
  const GifImage& second = gif->images[1];
  // The old block at (0, 0) is erased and the new one at (100, 50) drawn.
  EXPECT_EQ(second.left, 0);
  EXPECT_EQ(second.top, 0);
  EXPECT_EQ(second.width, 104);
  EXPECT_EQ(second.height, 54);
}

// Unchanged pixels inside the changed rectangle may be written as the
// image's transparent index, which no changed pixel of it may have.
TEST(GifSink, TransparentIndexIsOneNoChangedPixelHas) {
  const auto palette = ramp_palette(0);
  // A frame of indices 0..249 whose top rows all change, except for a
  // stretch in the middle of each that stays.
  auto changed_rows = [](const Pixels& before, uint8_t shift, int rows) {
    Pixels f = before;
    for (int i = 0; i < rows * SCREEN_W; ++i)
      if (i % SCREEN_W < 100 || i % SCREEN_W >= 200) f[i] = static_cast<uint8_t>((f[i] + shift) % 250);
    return f;
  };
  const Pixels first = frame_with_block(0, 0, 1, 1, 0);
  Pixels every_index = first;  // the changed pixels use all 256 indices: no transparent one
  for (int i = 0; i < 256; ++i) every_index[i] = static_cast<uint8_t>(255 - i);
  Pixels with_250 = changed_rows(first, 7, 20);
  for (int i = 0; i < 20; ++i) with_250[i * SCREEN_W + 150] = 250;  // inside the stretch: it changes
  Synthetic s;
  s.frames = {first, changed_rows(first, 7, 20), changed_rows(changed_rows(first, 7, 20), 3, 40), every_index, with_250};
  s.palettes.assign(s.frames.size(), palette);
  const std::string path = record(s, "transparent.gif");
  expect_gif_of(path, s.frames, scaled_all(s));
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), s.frames.size());
  for (size_t i = 1; i < gif->images.size(); ++i) {
    const GifImage& image = gif->images[i];
    SCOPED_TRACE(i);
    if (i == 3) {
      EXPECT_EQ(image.transparent, NO_TRANSPARENT_COLOR);
      continue;
    }
    ASSERT_NE(image.transparent, NO_TRANSPARENT_COLOR) << "unchanged stretches are worth it here";
    for (size_t at = 0; at < SCREEN_BYTES; ++at) {
      if (s.frames[i][at] == s.frames[i - 1][at]) continue;
      ASSERT_NE(s.frames[i][at], image.transparent) << at;
    }
  }
}

// The index is one no *changed* pixel has: unchanged pixels of the
// rectangle may have it, since they show the same either way. Here the
// rectangle, row 1, holds all 256 indices, its changed pixels only one.
TEST(GifSink, TransparentIndexMayBeOneOnlyUnchangedPixelsHave) {
  const auto palette = ramp_palette(0);
  Pixels first = frame_with_block(0, 0, 1, 1, 0);
  uint8_t* row = first.data() + SCREEN_W;
  for (int x = 0; x < SCREEN_W; ++x) row[x] = x >= 32 && x < 288 ? static_cast<uint8_t>(x - 32) : 1;
  Pixels second = first;
  for (int x = 0; x < 10; ++x) second[SCREEN_W + x] = second[2 * SCREEN_W - 1 - x] = 2;  // both ends change
  Synthetic s;
  s.frames = {first, second};
  s.palettes.assign(2, palette);
  const std::string path = record(s, "transparent-unchanged.gif");
  expect_gif_of(path, s.frames, scaled_all(s));
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 2u);
  const GifImage& image = gif->images[1];
  EXPECT_EQ(image.width * image.height, SCREEN_W);
  EXPECT_NE(image.transparent, NO_TRANSPARENT_COLOR);
  EXPECT_NE(image.transparent, 2);
}

// Seeded random frames for the compressor's corners: noise that fills the
// code table again and again, long runs, stretches that change and stay
// side by side, pixels that change back, few indices and all 256.
TEST(GifSink, RandomFramesDecodeExactly) {
  std::mt19937 rng(20261223);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Synthetic s;
  Pixels frame(SCREEN_BYTES, 0);
  for (int f = 0; f < 24; ++f) {
    const int colours = f % 3 == 0 ? 256 : 1 + below(12);
    const int patches = 1 + below(30);
    for (int p = 0; p < patches; ++p) {
      const int x = below(SCREEN_W), y = below(SCREEN_H), w = 1 + below(SCREEN_W - x), h = 1 + below(SCREEN_H - y);
      const bool noise = below(2) == 0;
      const auto colour = static_cast<uint8_t>(below(colours));
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
          if (below(4) != 0) frame[j * SCREEN_W + i] = noise ? static_cast<uint8_t>(below(colours)) : colour;
    }
    if (f == 9 && !s.frames.empty()) frame = s.frames[f - 2];  // back to an earlier frame
    s.frames.push_back(frame);
    s.palettes.push_back(ramp_palette(f % 7 == 6 ? f : 0));
  }
  expect_gif_of(record(s, "random.gif"), s.frames, scaled_all(s));
  expect_gif_of(record(s, "random-rows.gif", true), s.frames, scaled_all(s));
}

TEST(GifSink, DelaysNeverOverflowTheirSixteenBits) {
  // 32,767 frames of 2 cs are the most one image can hold.
  const auto palette = ramp_palette(0);
  const Pixels still = frame_with_block(20, 20, 5, 5, 9);
  const std::string path = fresh_path("still.gif");
  std::string error;
  auto sink = GifSink::open(path, error);
  ASSERT_TRUE(sink) << error;
  const uint64_t frames = 32767 + 3;
  for (uint64_t n = 1; n <= frames; ++n) sink->frame(picture_of(still, palette, n));
  ASSERT_TRUE(sink->finish(error)) << error;
  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 2u);
  EXPECT_EQ(gif->images[0].delay_cs, 65534);
  EXPECT_EQ(gif->images[1].delay_cs, 6);
  EXPECT_TRUE(gif->images[1].screen == still);
}

TEST(GifSink, UnfinishedRecordingLeavesNoFile) {
  const std::string path = fresh_path("unfinished.gif");
  {
    std::string error;
    auto sink = GifSink::open(path, error);
    ASSERT_TRUE(sink) << error;
    const Pixels frame = frame_with_block(0, 0, 1, 1, 250);
    const auto palette = ramp_palette(0);
    for (uint64_t n = 1; n <= 40; ++n) sink->frame(picture_of(frame, palette, n));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(leftover_temporaries(path));
}

}  // namespace
}  // namespace velmic
