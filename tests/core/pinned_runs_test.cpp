// Whole runs pinned: a checksum over every frame of long seeded runs of
// random keys, and over the model's turned float32 tables at every angle of
// a turn. A fault that moves one bit of one rotated coordinate, or a few
// pixels of one frame in thousands, changes a checksum here even where the
// frame-by-frame checks elsewhere hold.
//
// The values were taken from a build whose frames are known good (the end-
// to-end test's pinned frames and the checks that hold for any correct run).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "checksum.h"
#include "fake_platform.h"
#include "key_script.h"
#include "paths.h"
#include "velmic.h"

namespace velmic {
namespace {

using namespace test::keys;
using test::Hold;
using test::KeyScript;


// Checks every frame shown instead of keeping it.
class SummingPlatform : public test::FakePlatform {
 public:
  void copy_frame(Frame frame) override {
    sum.add_bytes(frame.data(), frame.size());
    ++frames;
  }
  test::WordChecksum sum;  // over words: bytes cost too much for thousands of frames under the sanitizers
};

struct PinnedRun {
  const char* name;
  Variant variant;
  uint64_t seed;
  std::vector<Hold> opening;
  bool bursty;
  uint64_t frames;
  float lzz_below, lzz_above;  // LZZ went at least this far down and up
  uint64_t checksum;
};

// Each opens with holds that take the light where the sphere's frames are
// rarest, then goes at random.
const PinnedRun PINNED_RUNS[] = {
    {"A_ThroughTheEyePlaneAndBack", Variant::A, 101,
     {{MINUS, 130}, {LEFT, 200}, {PLUS, 160}, {UP, 300}}, false, 4000, -2.25f, -1.0f, 13844542442510706892ull},
    {"A_FarBehindTheSphere", Variant::A, 102,
     {{PLUS, 1200}, {RIGHT, 400}, {DOWN, 200}}, true, 4000, -1.0f, 10.9f, 7289591956057710394ull},
    {"B_FarBehindTheEye", Variant::B, 103,
     {{MINUS, 900}, {UP, 500}, {LEFT, 300}}, false, 4000, -9.9f, -1.0f, 379431365342345064ull},
    {"B_RandomBursts", Variant::B, 104, {}, true, 4000, -1.0f, -1.0f, 2061908098122719659ull},
};

void PrintTo(const PinnedRun& run, std::ostream* out) { *out << run.name; }

uint64_t run_checksum(const PinnedRun& run, Path path) {
  SummingPlatform platform;
  auto v = std::make_unique<VelmicProgram>(platform, run.variant);
  v->use(path);
  v->obrotyf.wide = kernels_for(path);  // the rotation kernel too, whatever the program would pick
  v->startup();
  KeyScript script(run.seed, run.opening, run.bursty);
  float lzz_min = v->LZZ, lzz_max = v->LZZ;
  for (uint64_t frame = 1; frame <= run.frames; ++frame) {
    for (uint8_t key : script.next(*v)) platform.keys.push(key);
    if (!v->MAIN()) ADD_FAILURE() << "ended at frame " << frame;
    lzz_min = std::min(lzz_min, v->LZZ), lzz_max = std::max(lzz_max, v->LZZ);
  }
  EXPECT_LE(lzz_min, run.lzz_below);
  EXPECT_GE(lzz_max, run.lzz_above);
  EXPECT_EQ(platform.frames, static_cast<int>(run.frames));
  return platform.sum.h;
}

// Every run on every path.
class PinnedRuns : public testing::TestWithParam<std::tuple<PinnedRun, Path>> {};

TEST_P(PinnedRuns, EveryFrameAsPinned) {
  const auto& [run, path] = GetParam();
  if (!runs_here(path)) GTEST_SKIP() << name_of(path) << " does not run here";
  EXPECT_EQ(run_checksum(run, path), run.checksum) << run.name << ", " << name_of(path);
}

INSTANTIATE_TEST_SUITE_P(Runs, PinnedRuns, testing::Combine(testing::ValuesIn(PINNED_RUNS), testing::ValuesIn(test::ALL_PATHS)),
                         [](const testing::TestParamInfo<std::tuple<PinnedRun, Path>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + name_of(std::get<1>(info.param));
                         });

// Every angle the model turns through, the turned points and normals bit
// for bit, and the light's turned vector with it, on every path.
class PinnedTables : public testing::TestWithParam<Path> {};

INSTANTIATE_TEST_SUITE_P(Paths, PinnedTables, testing::ValuesIn(test::ALL_PATHS), test::path_test_name);

TEST_P(PinnedTables, TurnedTablesAtEveryAngleOfATurn) {
  if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  test::FakePlatform platform;
  auto v = std::make_unique<VelmicProgram>(platform, Variant::A);
  v->use(GetParam());
  v->obrotyf.wide = kernels_for(GetParam());  // the rotation kernel too, whatever the program would pick
  v->startup();
  v->KATLX = 0.3f, v->KATLY = -1.1f, v->LZZ = -0.7f;
  test::WordChecksum sum;
  auto add = [&](float f) { sum.add(std::bit_cast<uint32_t>(f)); };
  for (int angle = 0; angle <= 360; ++angle) {
    v->OBIEKTTRANSFER();
    v->OBROTY();
    for (const PUNKT3D& p : v->TABLICAPUNKTOW3D) add(p.x), add(p.y), add(p.z);
    for (const PUNKT3D& n : v->TABLICAWERSOROW) add(n.x), add(n.y), add(n.z);
    add(v->LX), add(v->LY), add(v->LZ);
    v->advance_angle();
  }
  EXPECT_EQ(sum.h, 11175888394275589270ull);
}

}  // namespace
}  // namespace velmic
