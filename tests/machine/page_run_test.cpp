// The page's C++ run natively, the browser replaced by a stand-in that
// records every call: what the page is handed must be what the native
// program does. The canvas, built only from the rows each picture says are
// new, shows the headless frames in the DAC's colours; the key file is what
// --save-keys writes; the end is the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "dumps.h"
#include "image_files.h"
#include "machine/common/pixels.h"
#include "machine/files/zlib_deflater.h"
#include "machine/page/page_captures.h"
#include "machine/page/page_main.h"
#include "report.h"
#include "run_process.h"
#include "velmic.h"

namespace velmic {
namespace {

// A key the page is to press once frame `after` is on the screen.
struct PressAt {
  uint64_t after;
  PageKey key;
};

class RecordingPage final : public PageCalls {
 public:
  explicit RecordingPage(std::vector<PressAt> presses = {}, uint64_t break_after = 0)
      : presses_(std::move(presses)), break_after_(break_after) {}

  double now_ms() override { return 0; }
  void configure(const PageSettings& s) override { settings = s; }
  void set_mode(VideoMode mode) override { modes.push_back(mode); }
  bool retrace_waits() override { return true; }
  void wait_retrace() override {}
  void held(bool on) override { holds.push_back(on); }
  void wait_held() override {}
  // As page.js does: only the rows said to be new go onto its canvas.
  void present(const uint32_t* rgba, ScreenRect rows, const Picture& picture) override {
    for (int y = rows.y0; y < rows.y1; ++y)
      std::memcpy(canvas.data() + y * SCREEN_W, rgba + y * SCREEN_W, SCREEN_W * sizeof(uint32_t));
    shown = picture.frame;
    if (picture.frame > 0) canvases.push_back(canvas);
  }
  std::optional<PageKey> next_key() override {
    if (next_press_ == presses_.size() || presses_[next_press_].after != shown) return std::nullopt;
    return presses_[next_press_++].key;
  }
  void typed(uint64_t frame, uint8_t scan) override { typed_keys.push_back({static_cast<size_t>(frame), scan}); }
  void key_file_lines(const std::string& final_lines, const std::string& held_lines) override {
    key_file += final_lines;
    this->held_lines = held_lines;
  }
  void write_text(std::string_view text) override { out += text; }
  void ended(int exit_code) override { exit_codes.push_back(exit_code); }
  bool break_requested() override { return break_after_ != 0 && shown >= break_after_; }
  void refuse(const std::string& message, const std::string& parameters) override {
    refused = message + " | " + parameters;
  }
  void key_file_read(const std::string& error) override { key_file_error = error; }
  void deflate(uint32_t frame, const uint8_t* rows, size_t size) override {
    to_deflate.push_back({frame, std::vector<uint8_t>(rows, rows + size)});
  }

  PageSettings settings;
  std::vector<VideoMode> modes;
  std::vector<bool> holds;
  std::vector<uint32_t> canvas = std::vector<uint32_t>(SCREEN_BYTES, 0);
  std::vector<std::vector<uint32_t>> canvases;  // after each frame shown
  uint64_t shown = 0;
  std::vector<test::KeyAt> typed_keys;
  std::string key_file, held_lines, out, refused, key_file_error = "not asked";
  std::vector<int> exit_codes;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> to_deflate;  // a recording's, in the order asked

 private:
  std::vector<PressAt> presses_;
  size_t next_press_ = 0;
  uint64_t break_after_;
};

// A frame of palette indices as a canvas shows it: R, G, B, A bytes.
std::vector<uint32_t> in_canvas_colours(const test::Pixels& frame, Variant variant) {
  const auto& dac = palette_of(variant);
  std::vector<uint32_t> pixels(frame.size());
  for (size_t k = 0; k < frame.size(); ++k) {
    const uint8_t bytes[4] = {dac_to_8bit(dac[3 * frame[k]]), dac_to_8bit(dac[3 * frame[k] + 1]),
                              dac_to_8bit(dac[3 * frame[k] + 2]), 255};
    std::memcpy(&pixels[k], bytes, 4);
  }
  return pixels;
}

testing::AssertionResult shows_frames(const RecordingPage& page, const std::vector<test::Pixels>& frames,
                                      Variant variant) {
  if (page.canvases.size() != frames.size())
    return testing::AssertionFailure() << page.canvases.size() << " frames shown, not " << frames.size();
  for (size_t n = 0; n < frames.size(); ++n)
    if (page.canvases[n] != in_canvas_colours(frames[n], variant))
      return testing::AssertionFailure() << "frame " << n + 1 << " differs";
  return testing::AssertionSuccess();
}

TEST(PageRun, TheAddressRunsAsTheNativeProgramDoes) {
  const std::vector<test::KeyAt> keys = {{3, 0x4B}, {3, 0x4D}, {10, 0x48}, {20, 0x4E}, {31, 0x4D}};
  RecordingPage page;
  EXPECT_EQ(run_page(page, "?variant=b&frames=40&timing=display&keys=" + test::key_list(keys), std::nullopt), 1);
  EXPECT_EQ(page.settings.variant, 'b');
  EXPECT_EQ(page.settings.pacing, Pacing::Display);
  EXPECT_TRUE(shows_frames(page, test::headless_frames(VELMIC_B_PATH, 40, keys), Variant::B));

  const std::string saved = test::fresh_path("page-run.keys");
  ASSERT_EQ(test::run_process(VELMIC_B_PATH, {"--headless", "--frames", "40", "--keys", test::key_list(keys),
                                              "--save-keys", saved}).exit_code, 1);
  EXPECT_EQ(page.key_file + page.held_lines, test::read_file(saved));
  EXPECT_EQ(page.held_lines, "");
  // Every key the key buffer took, and the end of frame 40 as Esc.
  std::vector<test::KeyAt> typed = keys;
  typed.push_back({40, 0x01});
  EXPECT_EQ(page.typed_keys, typed);

  EXPECT_EQ(page.modes, (std::vector<VideoMode>{VideoMode::Graphics, VideoMode::Text}));
  EXPECT_TRUE(std::regex_match(page.out, test::REPORT)) << page.out;
  EXPECT_EQ(page.exit_codes, std::vector<int>{1});
}

// Keys pressed on the page go through the table of PC keys and the BIOS's;
// the run is the native one with the keys it typed.
TEST(PageRun, KeysPressedOnThePageAreTypedInTheFrameOnTheScreen) {
  RecordingPage page({{4, {"ArrowLeft"}}, {4, {"ShiftLeft", true}}, {9, {"Numpad8"}}, {15, {"KeyQ"}}});
  EXPECT_EQ(run_page(page, "", std::nullopt), 1);
  const std::vector<test::KeyAt> typed = {{4, 0x4B}, {9, 0x48}, {15, 0x10}};
  EXPECT_EQ(page.typed_keys, typed);
  EXPECT_TRUE(shows_frames(page, test::headless_frames(VELMIC_A_PATH, 100, typed), Variant::A));
}

// The page asking the run to end (another variant chosen) ends it as an
// end from outside, which the key file records.
TEST(PageRun, ABreakEndsTheRunFromOutside) {
  RecordingPage page({}, 6);
  EXPECT_EQ(run_page(page, "?frames=100", std::nullopt), 1);
  EXPECT_EQ(page.canvases.size(), 6u);
  EXPECT_NE(page.key_file.find("6:01"), std::string::npos) << page.key_file;
  EXPECT_EQ(page.exit_codes, std::vector<int>{1});
}

TEST(PageRun, WhatThePageCannotRunIsRefusedWithTheParameters) {
  const std::string parameters = "variant=a|b, frames=N, keys=FRAME:SCANCODE,..., timing=vga|display|none, pause=N";
  struct Case {
    const char* query;
    std::optional<std::string_view> key_file;
    std::string refused;
  };
  const Case cases[] = {
      {"?frames=0", std::nullopt, "frames: '0' is not a positive whole number"},
      {"?colour=1", std::nullopt,
       "unknown parameter 'colour' (the page takes variant, frames, keys, timing, pause, checksums)"},
      {"?frames=5", "7:4B\n6:4D\n", "the key file: line 2: frames must not decrease"},
      {"?keys=%0A", std::nullopt, "keys: entry 1: not FRAME:SCANCODE"},
  };
  for (const Case& c : cases) {
    RecordingPage page;
    EXPECT_EQ(run_page(page, c.query, c.key_file), 2) << c.query;
    EXPECT_EQ(page.refused, c.refused + " | " + parameters) << c.query;
    EXPECT_TRUE(page.modes.empty() && page.canvases.empty() && page.exit_codes.empty()) << c.query;
  }
}

TEST(PageRun, AKeyFileIsCheckedBeforeARun) {
  RecordingPage page;
  check_key_file(page, "3:4B\n5:01\n");
  EXPECT_EQ(page.key_file_error, "");
  check_key_file(page, "3:4B\n\x1b[2J\n");
  EXPECT_EQ(page.key_file_error, "line 2: not FRAME:SCANCODE");
}

// The frames of a native run as pictures, each saying the rows that
// changed since the one before.
std::vector<Picture> pictures_of_run(size_t count) {
  const std::vector<test::Pixels> frames = test::headless_frames(VELMIC_A_PATH, count, {{5, 0x4B}, {9, 0x48}});
  std::vector<Picture> pictures(frames.size());
  for (size_t n = 0; n < frames.size(); ++n) {
    std::copy(frames[n].begin(), frames[n].end(), pictures[n].pixels.begin());
    pictures[n].palette = palette_of(Variant::A);
    pictures[n].frame = n + 1;
    int top = SCREEN_H, end = 0;
    for (int y = 0; y < SCREEN_H && n > 0; ++y) {
      if (std::memcmp(&frames[n][static_cast<size_t>(y) * SCREEN_W], &frames[n - 1][static_cast<size_t>(y) * SCREEN_W], SCREEN_W) == 0) continue;
      top = std::min(top, y);
      end = y + 1;
    }
    pictures[n].changed = n == 0 ? ScreenRect::whole() : top < end ? ScreenRect::rows(top, end) : ScreenRect{};
  }
  return pictures;
}

// The page's recording hands its rows out and takes them back deflated, in
// any order (the browser's compressions end when they end): the file is
// the one the native programs' encoder writes for the same frames, once
// every frame is back, and none before.
TEST(PageCaptures, ARecordingIsTheNativeEncodersFile) {
  const std::vector<Picture> pictures = pictures_of_run(30);
  ZlibDeflater zlib;
  ApngEncoder native(zlib);
  RecordingPage calls;
  PageRecording page(calls);
  std::string error;
  for (const Picture& p : pictures) {
    ASSERT_TRUE(native.add(p, error)) << error;
    ASSERT_TRUE(page.add(p)) << page.error();
  }
  ASSERT_EQ(calls.to_deflate.size(), native.frames_written());
  std::vector<uint8_t> expected, made;
  ASSERT_TRUE(native.finish(expected));
  for (auto it = calls.to_deflate.rbegin(); it != calls.to_deflate.rend(); ++it) {
    EXPECT_FALSE(page.finish(made)) << "finished with frame " << it->first << " still out";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zlib.deflate(it->first, it->second, bytes, error)) << error;
    page.deflated(it->first, std::move(bytes));
  }
  ASSERT_TRUE(page.finish(made));
  EXPECT_EQ(made, expected);
}

// The page's screenshot, its rows deflated (here by zlib), is an indexed
// PNG of the frame in its palette, as --screenshot writes one.
TEST(PageCaptures, AScreenshotIsTheFrameInItsPalette) {
  const Picture shown = pictures_of_run(12).back();
  ZlibDeflater zlib;
  std::vector<uint8_t> deflated;
  std::string error;
  ASSERT_TRUE(zlib.deflate(0, screenshot_rows(shown.pixels), deflated, error)) << error;
  const std::vector<uint8_t> png = still_png(shown.palette, {}, deflated);
  const std::string path = test::fresh_path("page-screenshot.png");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), file), png.size());
  std::fclose(file);
  test::expect_png_of(path, test::Pixels(shown.pixels.begin(), shown.pixels.end()), test::scaled(shown.palette));
}

}  // namespace
}  // namespace velmic
