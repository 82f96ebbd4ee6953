// Whole runs of both executables, checked frame by frame.
//
// Why these frames are right: the stages are checked against known values on
// their own (the first frame's 90 visible faces, vertex 72's colour 249,
// the 108 unlit vertices, the projected poles, the sort's orders, the
// rasteriser's exact spans); the pictures were looked at (an oval sphere lit
// from the front, turning a degree a frame, the light swinging with the
// keys). The checksums below pin those frames so any change to a single
// pixel shows; the other checks hold for any correct run.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "checksum.h"
#include "fake_platform.h"
#include "paths.h"
#include "run_process.h"
#include "velmic.h"

namespace velmic {
namespace {

constexpr size_t FRAME_BYTES = 64000;

std::string run_dump(const char* program, const std::string& keys, int frames) {
  const std::string path = test::temp_path(std::string("e2e-") + std::to_string(frames) + ".raw");
  std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--dump", path};
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  const auto r = test::run_process(program, args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  return test::read_file(path);
}

std::string_view frame(const std::string& dump, int n) { return std::string_view(dump).substr((n - 1) * FRAME_BYTES, FRAME_BYTES); }

using test::fnv1a;

int differing(std::string_view a, std::string_view b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A full turn and a bit with the light at its start, then the light steered:
// Left held for 20 frames, Up for 10, keypad plus for 15, minus for 5.
std::string steering_script() {
  std::string keys;
  auto hold = [&](int from, int count, const char* scan) {
    for (int f = from; f < from + count; ++f) keys += (keys.empty() ? "" : ",") + std::to_string(f) + ":" + scan;
  };
  hold(363, 20, "4B");
  hold(383, 10, "48");
  hold(393, 15, "4E");
  hold(408, 5, "4A");
  return keys;
}

constexpr int FRAMES = 420;

// The scripted run in this process on one path: every frame shown, as
// --dump writes them. A key listed for frame F is typed before frame F.
std::string run_in_process(Variant variant, Path path) {
  class Dumping : public test::FakePlatform {
   public:
    void copy_frame(Frame frame) override { dump.append(reinterpret_cast<const char*>(frame.data()), frame.size()); }
    std::string dump;
  } platform;
  auto v = std::make_unique<VelmicProgram>(platform, variant);
  v->use(path);
  v->startup();
  std::istringstream keys(steering_script());
  std::string item;
  std::vector<std::pair<int, int>> typed;  // frame, scan code
  while (std::getline(keys, item, ','))
    typed.emplace_back(std::stoi(item), std::stoi(item.substr(item.find(':') + 1), nullptr, 16));
  size_t next = 0;
  for (int f = 1; f <= FRAMES; ++f) {
    for (; next < typed.size() && typed[next].first == f; ++next) platform.keys.push(static_cast<uint8_t>(typed[next].second));
    EXPECT_TRUE(v->MAIN()) << "frame " << f;
  }
  return platform.dump;
}

// What both variants' dumps of the scripted run must hold.
void check_scripted_run(const std::string& a, const std::string& b) {
  ASSERT_EQ(a.size(), FRAMES * FRAME_BYTES);
  ASSERT_EQ(b.size(), FRAMES * FRAME_BYTES);

  // Frame 362 is drawn at one degree again, like frame 2; frame 361, a
  // hair short of a full turn, differs from frame 1 in a handful of pixels.
  EXPECT_EQ(frame(a, 362), frame(a, 2));
  const int near_turn = differing(frame(a, 361), frame(a, 1));
  EXPECT_GT(near_turn, 0);
  EXPECT_LT(near_turn, 50);
  EXPECT_GT(differing(frame(a, 2), frame(a, 1)), 1000);  // it does turn

  for (int n = 1; n <= FRAMES; ++n) {
    const std::string_view fa = frame(a, n), fb = frame(b, n);
    // The variants differ in nothing but the clear colour.
    for (size_t i = 0; i < FRAME_BYTES; ++i)
      ASSERT_TRUE(fa[i] == fb[i] || (fa[i] == 32 && fb[i] == 0)) << "frame " << n << " byte " << i;
    // Until the light moves, its marker sits at the centre.
    if (n <= 363) {
      ASSERT_EQ(static_cast<uint8_t>(fa[100 * 320 + 160]), 255) << n;
    }
    // Column 319 keeps the clear colour (the marker never gets there here).
    for (size_t at = 319; at < FRAME_BYTES; at += 320) ASSERT_EQ(fa[at], 32) << "frame " << n;
  }

  struct Pin {
    int frame;
    uint64_t a, b;
  };
  const Pin pins[] = {
      {1, 16606082021543584054ull, 18200638745507210358ull},
      {2, 6088859191889625280ull, 8399726105262660192ull},
      {91, 10028256240862120041ull, 818095120331018665ull},
      {136, 2884297358426641430ull, 12598633718781096886ull},
      {361, 9766694689215096880ull, 9620807410414946736ull},
      {383, 2601420684741530135ull, 2344222960395861015ull},
      {393, 15069846203433578428ull, 9692961368890490428ull},
      {420, 3104152268365978787ull, 8996109644709603171ull},
  };
  for (const Pin& p : pins) {
    EXPECT_EQ(fnv1a(frame(a, p.frame)), p.a) << "variant A frame " << p.frame;
    EXPECT_EQ(fnv1a(frame(b, p.frame)), p.b) << "variant B frame " << p.frame;
  }
}

TEST(EndToEnd, FramesOfAScriptedRun) {
  check_scripted_run(run_dump(VELMIC_A_PATH, steering_script(), FRAMES), run_dump(VELMIC_B_PATH, steering_script(), FRAMES));
}

// The same frames on every path, run in this process.
class EndToEndPaths : public testing::TestWithParam<Path> {};

INSTANTIATE_TEST_SUITE_P(Paths, EndToEndPaths, testing::ValuesIn(test::ALL_PATHS), test::path_test_name);

TEST_P(EndToEndPaths, FramesOfAScriptedRun) {
  if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  check_scripted_run(run_in_process(Variant::A, GetParam()), run_in_process(Variant::B, GetParam()));
}

}  // namespace
}  // namespace velmic
