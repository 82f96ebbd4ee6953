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

// A key the page is to press once frame `after` is on the screen.
struct PressAt {
  uint64_t after;
  PageKey key;
};

// The stand-in's record of what the page was handed, and the keys and the
// break it is to give (the page's calls resolve to the definitions below).
struct PageState {
  explicit PageState(std::vector<PressAt> presses = {}, uint64_t break_after = 0)
      : presses(std::move(presses)), break_after(break_after) {}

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
  std::vector<PressAt> presses;
  size_t next_press = 0;
  uint64_t break_after;
};

double PageCalls::now_ms() { return 0; }
void PageCalls::configure(const PageSettings& s) { state_.settings = s; }
void PageCalls::set_mode(VideoMode mode) { state_.modes.push_back(mode); }
bool PageCalls::retrace_waits() { return true; }
void PageCalls::wait_retrace() {}
void PageCalls::held(bool on) { state_.holds.push_back(on); }
void PageCalls::wait_held() {}
void PageCalls::present(const uint32_t*, ScreenRect, const Picture& picture) { state_.shown = picture.frame; }
// As page.js does: only the rows said to be new go onto its canvas.
void PageCalls::canvas_rows(const uint32_t* rgba, ScreenRect rows) {
  for (int y = rows.y0; y < rows.y1; ++y)
    std::memcpy(state_.canvas.data() + y * SCREEN_W, rgba + y * SCREEN_W, SCREEN_W * sizeof(uint32_t));
  if (state_.shown > 0) state_.canvases.push_back(state_.canvas);
}
std::optional<PageKey> PageCalls::next_key() {
  PageState& s = state_;
  if (s.next_press == s.presses.size() || s.presses[s.next_press].after != s.shown) return std::nullopt;
  return s.presses[s.next_press++].key;
}
void PageCalls::typed(uint64_t frame, uint8_t scan) { state_.typed_keys.push_back({static_cast<size_t>(frame), scan}); }
void PageCalls::key_file_lines(const std::string& final_lines, const std::string& held_lines) {
  state_.key_file += final_lines;
  state_.held_lines = held_lines;
}
void PageCalls::write_text(std::string_view text) { state_.out += text; }
void PageCalls::ended(int exit_code) { state_.exit_codes.push_back(exit_code); }
bool PageCalls::break_requested() { return state_.break_after != 0 && state_.shown >= state_.break_after; }
void PageCalls::refuse(const std::string& message, const std::string& parameters) {
  state_.refused = message + " | " + parameters;
}
void PageCalls::key_file_read(const std::string& error) { state_.key_file_error = error; }
void PageCalls::deflate(uint32_t frame, const uint8_t* rows, size_t size) {
  state_.to_deflate.push_back({frame, std::vector<uint8_t>(rows, rows + size)});
}

namespace {

// A run of the page whose calls are recorded in `page`.
int recorded_run(PageState& page, std::string_view query, std::optional<std::string_view> key_file) {
  PageCalls calls(page);
  return run_page(calls, query, key_file);
}

void recorded_check(PageState& page, std::string_view text) {
  PageCalls calls(page);
  check_key_file(calls, text);
}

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

testing::AssertionResult shows_frames(const PageState& page, const std::vector<test::Pixels>& frames,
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
  PageState page;
  EXPECT_EQ(recorded_run(page, "?variant=b&frames=40&timing=display&scale=crt&keys=" + test::key_list(keys),
                         std::nullopt), 1);
  EXPECT_EQ(page.settings.variant, 'b');
  EXPECT_EQ(page.settings.pacing, Pacing::Display);
  EXPECT_EQ(page.settings.scale, Scale::Crt);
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
  PageState page({{4, {"ArrowLeft"}}, {4, {"ShiftLeft", true}}, {9, {"Numpad8"}}, {15, {"KeyQ"}}});
  EXPECT_EQ(recorded_run(page, "", std::nullopt), 1);
  const std::vector<test::KeyAt> typed = {{4, 0x4B}, {9, 0x48}, {15, 0x10}};
  EXPECT_EQ(page.typed_keys, typed);
  EXPECT_TRUE(shows_frames(page, test::headless_frames(VELMIC_A_PATH, 100, typed), Variant::A));
}

// The page asking the run to end (another variant chosen) ends it as an
// end from outside, which the key file records.
TEST(PageRun, ABreakEndsTheRunFromOutside) {
  PageState page({}, 6);
  EXPECT_EQ(recorded_run(page, "?frames=100", std::nullopt), 1);
  EXPECT_EQ(page.canvases.size(), 6u);
  EXPECT_NE(page.key_file.find("6:01"), std::string::npos) << page.key_file;
  EXPECT_EQ(page.exit_codes, std::vector<int>{1});
}

TEST(PageRun, WhatThePageCannotRunIsRefusedWithTheParameters) {
  const std::string parameters =
      "variant=a|b, frames=N, keys=FRAME:SCANCODE,..., timing=vga|display|none, scale=sharp|nearest|integer|crt, pause=N";
  struct Case {
    const char* query;
    std::optional<std::string_view> key_file;
    std::string refused;
  };
  const Case cases[] = {
      {"?frames=0", std::nullopt, "frames: '0' is not a positive whole number"},
      {"?colour=1", std::nullopt,
       "unknown parameter 'colour' (the page takes variant, frames, keys, timing, scale, pause, checksums)"},
      {"?frames=5", "7:4B\n6:4D\n", "the key file: line 2: frames must not decrease"},
      {"?keys=%0A", std::nullopt, "keys: entry 1: not FRAME:SCANCODE"},
  };
  for (const Case& c : cases) {
    PageState page;
    EXPECT_EQ(recorded_run(page, c.query, c.key_file), 2) << c.query;
    EXPECT_EQ(page.refused, c.refused + " | " + parameters) << c.query;
    EXPECT_TRUE(page.modes.empty() && page.canvases.empty() && page.exit_codes.empty()) << c.query;
  }
}

TEST(PageRun, AKeyFileIsCheckedBeforeARun) {
  PageState page;
  recorded_check(page, "3:4B\n5:01\n");
  EXPECT_EQ(page.key_file_error, "");
  recorded_check(page, "3:4B\n\x1b[2J\n");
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
  PageState record;
  PageCalls calls(record);
  PageRecording page(calls);
  std::string error;
  for (const Picture& p : pictures) {
    ASSERT_TRUE(native.add(p, error)) << error;
    ASSERT_TRUE(page.add(p)) << page.error();
  }
  ASSERT_EQ(record.to_deflate.size(), native.frames_written());
  std::vector<uint8_t> expected, made;
  ASSERT_TRUE(native.finish(expected));
  for (auto it = record.to_deflate.rbegin(); it != record.to_deflate.rend(); ++it) {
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
