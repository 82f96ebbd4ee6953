// Screenshots (PNG) and recordings (GIF) of the program, decoded with
// libpng and giflib and compared with the frames it showed (its --dump),
// index for index.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "build_kind.h"
#include "dumps.h"
#include "image_files.h"
#include "run_process.h"
#include "velmic.h"
#include "virtual_display.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace test;

const std::string KEYS = "3:4B,6:48,9:4E,12:4D,15:50,18:4A,21:4B";  // the light moves: frames change

struct Variant_ {
  const char* path;
  Variant variant;
};
const Variant_ VARIANTS[] = {{VELMIC_A_PATH, Variant::A}, {VELMIC_B_PATH, Variant::B}};

// A run that writes every file at once, on a backend.
struct CaptureRun {
  const char* name;
  Variant_ program;
  bool window;  // else headless
  int frames;
};

void PrintTo(const CaptureRun& run, std::ostream* out) { *out << run.name; }

class CaptureRuns : public testing::TestWithParam<CaptureRun> {};

// The screenshot is the last frame of the dump and the recording every frame
// of it; the window feeds the same files from a virtual X display.
TEST_P(CaptureRuns, ScreenshotAndRecordingMatchTheDump) {
  const CaptureRun& run = GetParam();
  std::optional<VirtualDisplay> display;
  if (run.window) {
    if (!built_with("window")) GTEST_SKIP() << "built without the window backend";
    std::string why;
    if (!display.emplace().start(why)) GTEST_SKIP() << why;
    setenv("DISPLAY", display->name().c_str(), 1);  // each test runs in a process of its own
  }
  const std::string dump = fresh_path("run.raw"), png = fresh_path("run.png"), gif = fresh_path("run.gif");
  std::vector<std::string> args{"--frames", std::to_string(run.frames), "--keys", KEYS, "--dump", dump,
                                "--screenshot", png, "--record", gif};
  if (!run.window) args.insert(args.begin(), "--headless");
  const auto r = run_process(run.program.path, args);
  ASSERT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Pixels> frames = frames_of(read_file(dump));
  ASSERT_EQ(frames.size(), static_cast<size_t>(run.frames));
  const Rgb8 palette = scaled(palette_of(run.program.variant));
  expect_png_of(png, frames.back(), palette);
  expect_gif_of(gif, frames, std::vector<Rgb8>(frames.size(), palette));
}

const CaptureRun CAPTURE_RUNS[] = {
    {"HeadlessA", VARIANTS[0], false, 30},
    {"HeadlessB", VARIANTS[1], false, 30},
    {"WindowA", VARIANTS[0], true, 40},
};
INSTANTIATE_TEST_SUITE_P(Backends, CaptureRuns, testing::ValuesIn(CAPTURE_RUNS),
                         [](const testing::TestParamInfo<CaptureRun>& info) { return std::string(info.param.name); });

// One turn of each variant, decoded frame by frame, and its size against
// gifsicle -O3 on the same frames, made
// whole first (--unoptimize). gifsicle merges palette entries of the same
// colour and renumbers the pixels, so its file keeps the colours but not the
// indices; given a colour table in which every entry differs it must keep
// the indices too, and that is the file to beat.
TEST(Capture, RecordingOfATurnIsNoLargerThanGifsicles) {
  const std::string gifsicle = test::find_in_path("gifsicle");
  ASSERT_FALSE(gifsicle.empty()) << "gifsicle is needed to compare with";
  for (const Variant_& v : VARIANTS) {
    SCOPED_TRACE(v.path);
    const std::string ours = fresh_path("turn.gif"), whole = fresh_path("whole.gif"), theirs = fresh_path("theirs.gif"),
                      distinct = fresh_path("distinct.gif");
    const std::string dump = fresh_path("turn.raw");
    ASSERT_EQ(run_process(v.path, {"--headless", "--frames", "360", "--record", ours, "--dump", dump}).exit_code, 1);
    const std::vector<Pixels> frames = frames_of(read_file(dump));
    ASSERT_EQ(frames.size(), 360u);
    expect_gif_of(ours, frames, std::vector<Rgb8>(frames.size(), scaled(palette_of(v.variant))));
    std::string file = read_file(ours);
    ASSERT_GT(file.size(), 13u + 768u);
    auto optimised = [&](const std::string& in) {
      EXPECT_EQ(run_process(gifsicle, {"--unoptimize", in, "-o", whole}).exit_code, 0);
      EXPECT_EQ(run_process(gifsicle, {"-O3", whole, "-o", theirs}).exit_code, 0);
      return std::filesystem::file_size(theirs);
    };
    const auto as_colours = optimised(ours);
    for (int i = 0; i < 256; ++i) file.replace(13 + 3 * i, 3, 3, static_cast<char>(i));  // the global table: greys
    std::ofstream(distinct, std::ios::binary) << file;
    const auto as_indices = optimised(distinct);
    std::printf("%s, 360 frames: ours %zu bytes; gifsicle -O3 %ju keeping the indices, %ju keeping only the colours\n",
                v.variant == Variant::A ? "velmic-a" : "velmic-b", file.size(), static_cast<uintmax_t>(as_indices),
                static_cast<uintmax_t>(as_colours));
    EXPECT_LE(file.size(), as_indices);
  }
}

TEST(Capture, PaletteIsScaledSoThat63Is255) {
  struct Case {
    Variant_ v;
    int entry;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {VARIANTS[0], 32, {0, 49, 0}},      // 6-bit (0, 12, 0)
      {VARIANTS[0], 255, {255, 255, 0}},  // (63, 63, 0)
      {VARIANTS[1], 1, {4, 0, 0}},        // (1, 0, 0)
      {VARIANTS[1], 109, {255, 182, 0}},  // (63, 45, 0)
      {VARIANTS[1], 255, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    const std::string png = fresh_path("pal.png"), gif = fresh_path("pal.gif");
    const auto r = run_process(c.v.path, {"--headless", "--frames", "2", "--screenshot", png, "--record", gif});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const auto p = read_png(png);
    const auto g = read_gif(gif);
    ASSERT_TRUE(p && g);
    const std::array<uint8_t, 3> in_png{p->palette[3 * c.entry], p->palette[3 * c.entry + 1], p->palette[3 * c.entry + 2]};
    const Rgb8& gp = g->images.at(0).palette;
    const std::array<uint8_t, 3> in_gif{gp.at(3 * c.entry), gp.at(3 * c.entry + 1), gp.at(3 * c.entry + 2)};
    EXPECT_EQ(in_png, c.rgb) << c.v.path << " entry " << c.entry;
    EXPECT_EQ(in_gif, c.rgb) << c.v.path << " entry " << c.entry;
  }
}

// At 5, each screen pixel is 5 x 6 pixels; at 1 and 2 the rows repeat
// unevenly, as in a window of that size. (A recording at 5 would take too
// much memory to decode here.)
TEST(Capture, At4By3EachPixelIsTheScreenPixelUnderItsCentre) {
  struct Case {
    const char* path;
    Variant variant;
    int scale;
    bool record;
  };
  const Case cases[] = {{VELMIC_A_PATH, Variant::A, 1, true}, {VELMIC_B_PATH, Variant::B, 2, true},
                        {VELMIC_A_PATH, Variant::A, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const Size size{320 * c.scale, 240 * c.scale};
    const std::string dump = temp_path("run.raw"), png = temp_path("run.png"), gif = temp_path("run.gif");
    std::vector<std::string> args{"--headless", "--frames", "30",         "--keys", KEYS, "--dump", dump,
                                  "--screenshot", png,      "--capture-4-3", std::to_string(c.scale)};
    if (c.record) args.insert(args.end(), {"--record", gif});
    const auto r = run_process(c.path, args);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Pixels> frames = frames_of(read_file(dump));
    ASSERT_EQ(frames.size(), 30u);
    const Rgb8 palette = scaled(palette_of(c.variant));
    expect_png_of(png, at_size(frames.back(), size), palette, size);
    if (!c.record) continue;
    std::vector<Pixels> scaled_frames;
    for (const Pixels& f : frames) scaled_frames.push_back(at_size(f, size));
    expect_gif_of(gif, scaled_frames, std::vector<Rgb8>(frames.size(), palette), size);
  }
}

// A name says what a file holds: a screenshot named .jpg or a recording
// named .jpg is refused before anything runs. Names without an extension
// and files that are not regular ones (a device, a pipe) are taken.
TEST(Capture, NameOfAnotherFormatIsRefusedBeforeDrawing) {
  const std::string dir = temp_path("names");
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/null", dir + "/null.jpg");
  std::filesystem::create_directories(dir + "/shots.v2");  // a folder's dots are not the file's extension
  struct Case {
    const char* option;
    std::string name;
    bool taken;
  };
  const Case cases[] = {
      {"--screenshot", "shot.jpg", false}, {"--screenshot", "shot.gif", false}, {"--screenshot", "shot.PNG", true},
      {"--screenshot", "shot", true},      {"--screenshot", ".gif", true},      {"--screenshot", "null.jpg", true},
      {"--record", "rec.jpg", false},      {"--record", "rec.tar", false},      {"--record", "rec.Gif", true},
      {"--record", "rec", true},           {"--record", "null.jpg", true},      {"--record", "rec.PNG", true},
      {"--record", "rec.apng", true},
      {"--screenshot", "shots.v2/b", true}, {"--screenshot", "shots.v2/b.png", true},
      {"--screenshot", "shots.v2/b.gif", false}, {"--record", "shots.v2/r", true},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    SCOPED_TRACE(std::string(c.option) + " " + path);
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", c.option, path});
    if (c.taken) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_TRUE(std::filesystem::exists(path));
      continue;
    }
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(c.option) == "--screenshot" ? ".png" : ".gif"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(Capture, ScreenshotFrameIsTheFrameAsked) {
  const std::string dump = fresh_path("frames.raw");
  ASSERT_EQ(run_process(VELMIC_B_PATH, {"--headless", "--frames", "25", "--keys", KEYS, "--dump", dump}).exit_code, 1);
  const std::vector<Pixels> frames = frames_of(read_file(dump));
  ASSERT_EQ(frames.size(), 25u);
  const Rgb8 palette = scaled(palette_of(Variant::B));
  for (int n : {1, 4, 13, 25}) {
    const std::string png = fresh_path("frame.png");
    const auto r = run_process(VELMIC_B_PATH, {"--headless", "--frames", "25", "--keys", KEYS, "--screenshot", png,
                                               "--screenshot-frame", std::to_string(n)});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    expect_png_of(png, frames[n - 1], palette);
  }
}

TEST(Capture, ScreenshotFrameNeverShownIsReported) {
  // Esc in frame 3 ends the run before frame 5: nothing to write.
  const std::string png = fresh_path("late.png");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--keys", "3:01", "--screenshot", png,
                                             "--screenshot-frame", "5"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out, "") << "the run itself ends normally, with its report";
  EXPECT_NE(r.err.find("frame 5"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(leftover_temporaries(png));
}

}  // namespace
}  // namespace velmic
