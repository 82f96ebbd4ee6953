// RetroArch itself runs the core: with no display (its null drivers) its
// screenshot after N frames is the headless program's frame N; in a window
// on a virtual X server, the d-pad steers the light and Start ends the demo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "build_kind.h"
#include "child_process.h"
#include "dumps.h"
#include "image_files.h"
#include "key_steps.h"
#include "machine/common/pixels.h"
#include "run_process.h"
#include "velmic.h"
#include "virtual_display.h"

namespace velmic::test {
namespace {

const char* const RETROARCH = "/usr/bin/retroarch";

const std::string NO_DISPLAY =
    "video_driver = \"null\"\ninput_driver = \"null\"\njoypad_driver = \"null\"\n";

// A configuration of the test's own: the drivers given, no sound, no menu,
// nothing written beside the captures.
std::string write_config(const std::string& dir, const std::string& drivers = NO_DISPLAY) {
  const std::string path = dir + "/retroarch.cfg";
  std::ofstream(path) << drivers << "audio_driver = \"null\"\n"
                         "menu_driver = \"null\"\nconfig_save_on_exit = \"false\"\n"
                         "history_list_enable = \"false\"\nsavestate_auto_load = \"false\"\n"
                         "savestate_auto_save = \"false\"\nvideo_font_enable = \"false\"\n"
                         "screenshot_directory = \"" << dir << "\"\nsavefile_directory = \"" << dir
                      << "\"\nsavestate_directory = \"" << dir << "\"\nsystem_directory = \"" << dir
                      << "\"\ncontent_history_path = \"" << dir << "/history.lpl\"\n"
                         "log_dir = \"" << dir << "\"\n";
  return path;
}

TEST(RetroArch, ScreenshotAfterNFramesIsTheHeadlessFrameN) {
  if (access(RETROARCH, X_OK) != 0) GTEST_SKIP() << "RetroArch is not installed (./test.sh installs it)";
  if (SANITIZED) GTEST_SKIP() << "RetroArch cannot load a core built with ASan";
  if (UNDER_EMULATOR) GTEST_SKIP() << "RetroArch is the build machine's, not the emulated one's";
  const std::string dir = fresh_path("retroarch");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string config = write_config(dir);
  struct Case {
    const char* core;
    const char* program;
    Variant variant;
    int frames;
  };
  for (const Case& c : {Case{VELMIC_RETRO_A_PATH, VELMIC_A_PATH, Variant::A, 90},
                        Case{VELMIC_RETRO_B_PATH, VELMIC_B_PATH, Variant::B, 7}}) {
    SCOPED_TRACE(c.core);
    const std::string shot = dir + "/shot-" + std::to_string(c.frames) + ".png";
    const ProcessResult r = run_process("/usr/bin/env",
        {"DBUS_FATAL_WARNINGS=0", RETROARCH, "--config=" + config, "-L", c.core,
         "--max-frames=" + std::to_string(c.frames), "--max-frames-ss", "--max-frames-ss-path=" + shot});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::optional<Png> png = read_png(shot);
    ASSERT_TRUE(png) << r.err;
    ASSERT_EQ(png->width, 320u);
    ASSERT_EQ(png->height, 200u);
    ASSERT_EQ(png->colour_type, 2) << "RGB";
    const std::vector<Pixels> frames = headless_frames(c.program, c.frames);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
    const PixelTable table = make_pixel_table(palette_of(c.variant));
    Pixels expected;
    for (uint8_t i : frames.back())
      expected.insert(expected.end(), {uint8_t(table[i] >> 16), uint8_t(table[i] >> 8), uint8_t(table[i])});
    EXPECT_TRUE(png->pixels == expected) << "not frame " << c.frames;
  }
}

// Frames as RetroArch shows them: red, green, blue from the DAC's colours.
Pixels rgb_of(const Pixels& indices, const PixelTable& table) {
  Pixels rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) rgb.insert(rgb.end(), {uint8_t(table[i] >> 16), uint8_t(table[i] >> 8), uint8_t(table[i])});
  return rgb;
}

// Every frame of a recording, decoded by ffmpeg: 320 x 200, red, green, blue.
std::vector<Pixels> decoded_frames(const std::string& video, const std::string& dir) {
  const std::string raw = dir + "/decoded.rgb";
  const ProcessResult r = run_process("/usr/bin/ffmpeg", {"-v", "error", "-i", video, "-map", "0:v", "-fps_mode",
                                                          "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string bytes = read_file(raw);
  const size_t size = SCREEN_BYTES * 3;
  std::vector<Pixels> frames;
  for (size_t at = 0; at + size <= bytes.size(); at += size)
    frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size));
  return frames;
}

// RetroArch in a window of a virtual X server, its keyboard as the joypad
// (its default binds: the arrows are the d-pad, Enter is Start, W is R, Q is
// L) and without game focus, so no key reaches the core as a key. It records
// every frame the core sends, losslessly; each changed frame must be the
// step of the next button pressed, and Start must end the demo: the text
// screen, the report, and RetroArch asked to shut down.
TEST(RetroArch, DpadStepsTheLightInAWindowAndStartEndsIt) {
  using namespace std::chrono_literals;
  if (access(RETROARCH, X_OK) != 0) GTEST_SKIP() << "RetroArch is not installed (./test.sh installs it)";
  if (SANITIZED) GTEST_SKIP() << "RetroArch cannot load a core built with ASan";
  if (UNDER_EMULATOR) GTEST_SKIP() << "RetroArch is the build machine's, not the emulated one's";
  VirtualDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << "no virtual X server: " << why;
  const std::string xdotool = find_in_path("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed to press the buttons";
  const std::string dir = fresh_path("retroarch-window");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string config = write_config(dir,
      "video_driver = \"gl\"\ninput_driver = \"x\"\ninput_joypad_driver = \"null\"\n"
      "input_auto_game_focus = \"0\"\nvrr_runloop_enable = \"true\"\npause_nonactive = \"false\"\n"
      "video_fullscreen = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n");
  const std::string record_config = dir + "/record.cfg", video = dir + "/frames.mkv";
  std::ofstream(record_config) << "vcodec = ffv1\npix_fmt = bgr0\nformat = matroska\n";
  Child retroarch(RETROARCH, {"--config=" + config, "-L", VELMIC_RETRO_A_PATH, "--verbose", "--record=" + video,
                              "--recordconfig=" + record_config},
                  environment_with({"WAYLAND_DISPLAY="}, {"DISPLAY=" + display.name(), "DBUS_FATAL_WARNINGS=0"}));
  setenv("DISPLAY", display.name().c_str(), 1);
  const auto xdo = [&](const std::vector<std::string>& args) {
    const ProcessResult r = run_process(xdotool, args, 20000);
    ASSERT_EQ(r.exit_code, 0) << r.err << retroarch.err();
  };
  xdo({"search", "--sync", "--pid", std::to_string(retroarch.pid()), "windowfocus"});
  std::this_thread::sleep_for(500ms);
  // Each held for 10 frames (well short of the typematic's 35), the next
  // pressed 28 frames later.
  const std::vector<std::pair<std::string, uint8_t>> buttons{
      {"Left", 0x4B}, {"Left", 0x4B}, {"Up", 0x48}, {"w", 0x4E}, {"w", 0x4E}, {"Right", 0x4D},
      {"q", 0x4A}, {"Down", 0x50}};
  std::vector<uint8_t> scans;
  for (const auto& [key, scan] : buttons) {
    xdo({"keydown", key});
    std::this_thread::sleep_for(150ms);
    xdo({"keyup", key});
    std::this_thread::sleep_for(400ms);
    scans.push_back(scan);
  }
  xdo({"keydown", "Return"});
  std::this_thread::sleep_for(150ms);
  xdo({"keyup", "Return"});
  ASSERT_EQ(retroarch.wait(20s), 0) << retroarch.err();
  EXPECT_TRUE(std::regex_search(retroarch.out() + retroarch.err(), std::regex(R"(\[libretro INFO\] \d{3}\.\d{2} klatek/sek)")))
      << retroarch.err();
  EXPECT_NE(retroarch.err().find("SHUTDOWN"), std::string::npos) << retroarch.err();

  std::vector<Pixels> shown = decoded_frames(video, dir);
  // The demo's frames, then the text screen (black) until RetroArch ended.
  const Pixels text_screen(SCREEN_BYTES * 3, 0);
  const auto end = std::find(shown.begin(), shown.end(), text_screen);
  ASSERT_NE(end, shown.end()) << "no text screen after the end";
  EXPECT_TRUE(std::all_of(end, shown.end(), [&](const Pixels& f) { return f == text_screen; }));
  shown.erase(end, shown.end());
  const PixelTable table = make_pixel_table(palette_of(Variant::A));
  std::vector<KeyAt> steps;
  EXPECT_EQ(explain_by_steps_in_order(VELMIC_A_PATH, shown, scans,
                                      [&](const Pixels& frame) { return rgb_of(frame, table); }, steps), "")
      << key_list(steps);
}

}  // namespace
}  // namespace velmic::test
