// RetroArch itself runs the core with no display (its null drivers) and
// its screenshot after N frames is the headless program's frame N.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "build_kind.h"
#include "dumps.h"
#include "image_files.h"
#include "machine/common/pixels.h"
#include "run_process.h"
#include "velmic.h"

namespace velmic::test {
namespace {

const char* const RETROARCH = "/usr/bin/retroarch";

// A configuration of the test's own: no display, no sound, no input, no
// menu, nothing written beside the screenshot.
std::string write_config(const std::string& dir) {
  const std::string path = dir + "/retroarch.cfg";
  std::ofstream(path) << "video_driver = \"null\"\naudio_driver = \"null\"\ninput_driver = \"null\"\n"
                         "joypad_driver = \"null\"\nmenu_driver = \"null\"\nconfig_save_on_exit = \"false\"\n"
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

}  // namespace
}  // namespace velmic::test
