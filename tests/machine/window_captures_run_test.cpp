// The window's hotkeys from outside, through a virtual X server: F12's
// screenshots are frames the window was shown, Shift+F12's recording a run
// of consecutive frames shown, and Pause holds the run until the next key,
// which it swallows, while the timer ticks on.
#include <gtest/gtest.h>

#include <chrono>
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

// The files in `dir` named velmic-a-DATE-TIME[-N].EXTENSION.
std::vector<std::string> captures_in(const std::string& dir, const std::string& extension) {
  const std::regex name("velmic-a-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9]+)?\\." + extension);
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

bool wait_for_captures(const std::string& dir, const std::string& extension, size_t n) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (captures_in(dir, extension).size() >= n) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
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
  ASSERT_TRUE(wait_for_captures(pictures, "png", 1)) << program.err();
  // Two in one second take two names.
  type({"key", "--delay", "20", "F12", "F12"});
  ASSERT_TRUE(wait_for_captures(pictures, "png", 3)) << program.err();
  type({"key", "shift+F12"});
  stream.after(40);
  type({"key", "shift+F12"});
  ASSERT_TRUE(wait_for_captures(pictures, "gif", 1)) << program.err();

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
  const std::vector<std::string> screenshots = captures_in(pictures, "png");
  ASSERT_EQ(screenshots.size(), 3u);
  for (const std::string& path : screenshots) {
    const auto png = read_png(path);
    ASSERT_TRUE(png) << path;
    EXPECT_EQ(png->width, 320u);
    EXPECT_EQ(png->height, 200u);
    EXPECT_EQ(png->palette, palette) << path;
    EXPECT_LT(index_of(shown, png->pixels), shown.size()) << path << " is no frame shown";
  }
  const auto gif = read_gif(captures_in(pictures, "gif").at(0));
  ASSERT_TRUE(gif);
  std::vector<Pixels> recorded;  // a frame for each 2 cs: equal frames are merged in a GIF
  for (const GifImage& image : gif->images)
    for (int cs = 0; cs < image.delay_cs; cs += 2) recorded.push_back(image.screen);
  ASSERT_GE(recorded.size(), 30u);
  const size_t first = index_of(shown, recorded.front());
  ASSERT_LT(first, shown.size()) << "the recording's first frame is no frame shown";
  ASSERT_LE(first + recorded.size(), shown.size());
  for (size_t i = 0; i < recorded.size(); ++i)
    EXPECT_TRUE(recorded[i] == shown[first + i]) << "recorded frame " << i << " is not frame " << first + i + 1;

  const std::string err = program.err();
  for (const std::string& path : screenshots) EXPECT_NE(err.find("screenshot: " + path + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("recorded " + std::to_string(recorded.size()) + " frames: "), std::string::npos) << err;
}

}  // namespace
}  // namespace velmic
