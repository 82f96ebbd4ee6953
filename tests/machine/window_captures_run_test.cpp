// The window's hotkeys from outside, through a virtual X server: F12's
// screenshots are frames the window was shown, Shift+F12's recording (an
// animated PNG) a run of consecutive frames shown, and Pause holds the run until the next key,
// which it swallows, while the timer ticks on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "frame_stream.h"
#include "image_files.h"
#include "report.h"
#include "run_process.h"
#include "window_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;
namespace fs = std::filesystem;

// The files in `dir` named velmic-a-DATE-TIME[-N].png, screenshots and
// recordings.
std::vector<std::string> captures_in(const std::string& dir) {
  const std::regex name("velmic-a-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9]+)?\\.png");
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

bool wait_for_captures(const std::string& dir, size_t n) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (captures_in(dir).size() >= n) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The paths that lines "velmic-a: WHAT: PATH" of `err` name.
std::vector<std::string> named_in(const std::string& err, const std::string& what) {
  std::vector<std::string> paths;
  const std::regex line("velmic-a: " + what + ": (.*)");
  for (std::sregex_iterator m(err.begin(), err.end(), line), end; m != end; ++m) paths.push_back((*m)[1]);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The palette the variant shows, as a screenshot of the headless program holds it.
Rgb8 palette_of_a() {
  const std::string path = fresh_path("palette.png");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "1", "--screenshot", path}, 20000);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto png = read_png(path);
  return png ? png->palette : Rgb8{};
}

// Where `frame` is among `shown`, or shown.size().
size_t index_of(const std::vector<Pixels>& shown, const Pixels& frame) {
  return static_cast<size_t>(std::find(shown.begin(), shown.end(), frame) - shown.begin());
}

TEST_F(WindowRun, CaptureKeysWriteFramesShownAndPauseHoldsUntilTheNextKey) {
  const std::string pictures = fresh_path("pictures");
  fs::create_directories(pictures);
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--dump", stream.path()}, environment({"XDG_PICTURES_DIR=" + pictures}));
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  x.focus(*window);
  stream.after(3);

  type({"key", "F12"});
  ASSERT_TRUE(wait_for_captures(pictures, 1)) << program.err();
  // Two in one second take two names.
  type({"key", "--delay", "20", "F12", "F12"});
  ASSERT_TRUE(wait_for_captures(pictures, 3)) << program.err();
  type({"key", "shift+F12"});
  stream.after(40);
  type({"key", "shift+F12"});
  ASSERT_TRUE(wait_for_captures(pictures, 4)) << program.err();

  // Held: no frame comes; the key that ends the hold is not typed, so the
  // run goes on. A second of the hold lowers the report's rate well below
  // the 70 Hz of the frames.
  type({"key", "Pause"});
  std::this_thread::sleep_for(200ms);
  const size_t held_at = stream.count();
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(stream.count(), held_at) << "frames came while held";
  type({"key", "q"});
  stream.after(20);
  ASSERT_TRUE(program.running()) << "the key that ended the hold was typed";
  type({"key", "Escape"});
  ASSERT_EQ(program.wait(20s), 1) << program.err();
  ASSERT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
  EXPECT_LT(std::stod(program.out().substr(2)), 66.0) << "the ticks of the hold were not counted";

  const std::vector<Pixels> shown = stream.frames();
  const Rgb8 palette = palette_of_a();
  const std::string err = program.err();
  const std::vector<std::string> screenshots = named_in(err, "screenshot");
  ASSERT_EQ(screenshots.size(), 3u) << err;
  for (const std::string& path : screenshots) {
    const auto png = read_png(path);
    ASSERT_TRUE(png) << path;
    EXPECT_EQ(png->width, 320u);
    EXPECT_EQ(png->height, 200u);
    EXPECT_EQ(png->palette, palette) << path;
    EXPECT_LT(index_of(shown, png->pixels), shown.size()) << path << " is no frame shown";
  }
  const std::vector<std::string> recordings = named_in(err, "recording");
  ASSERT_EQ(recordings.size(), 1u) << err;
  const std::string recording = recordings[0].substr(0, recordings[0].find(" (Shift+F12 stops it)"));
  std::string error;
  const auto animation = decode_with_pil(recording, error);
  ASSERT_TRUE(animation) << error;
  double ms = 0;
  for (double d : animation->durations_ms) ms += d;
  const size_t count = static_cast<size_t>(std::lround(ms / (1000.0 * 500 / 35043)));
  ASSERT_GE(count, 30u);
  const size_t first = index_of(shown, animation->frames.front());
  ASSERT_LT(first, shown.size()) << "the recording's first frame is no frame shown";
  ASSERT_LE(first + count, shown.size());
  // Every frame shown from there, decoded by two decoders of others.
  expect_apng_of(recording, std::vector<Pixels>(shown.begin() + first, shown.begin() + first + count), palette);
  EXPECT_NE(err.find("recorded " + std::to_string(count) + " frames: " + recording + "\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace velmic
