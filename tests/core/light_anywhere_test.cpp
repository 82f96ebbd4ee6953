// The program under abuse, in-process: the light steered anywhere for tens
// of thousands of frames, its marker checked in every one, and counters past
// 16 bits.
//
// For long soaks, VELMIC_SOAK_FRAMES sets the frames of all the key scripts
// together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "build_kind.h"
#include "fake_platform.h"
#include "key_script.h"
#include "report.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::FakePlatform;
using namespace test::keys;
using test::Hold;
using test::KeyScript;

// A count from the environment for long soaks, else the quick one.
uint64_t soak_count(const char* name, uint64_t quick) {
  const char* env = std::getenv(name);
  if (env == nullptr || *env == '\0') return quick;
  return std::strtoull(env, nullptr, 10);
}

// Where the marker must be, worked out from the light's place before the
// projection with the built-in camera: eye at (0, 0, -2) looking along +z,
// x = 400 px / (pz + 2) + 160, y = 250 py / (pz + 2) + 100, rounded to the
// nearest (ties to even).
struct Marker {
  bool visible = false;    // in front of the eye plane
  bool on_screen = false;
  bool ambiguous = false;  // within rounding noise of a pixel boundary
  int x = 0, y = 0;
};

// Rounding noise of the projection could put s on either side of a pixel
// boundary. Far off the screen it makes no difference.
bool near_half(long double s) {
  if (!(std::fabs(s) < 1000)) return false;
  const long double frac = s - std::floor(s);
  return std::fabs(frac - 0.5L) < 1e-9L;
}

struct Projected {
  bool visible;
  long double x, y;  // before rounding
};

Projected project(float lx, float ly, float lz) {
  const long double depth = static_cast<long double>(lz) + 2;
  if (!(depth > 0)) return {false, 0, 0};
  return {true, 400.0L * lx / depth + 160, 250.0L * ly / depth + 100};
}

Marker expected_marker(float lx, float ly, float lz) {
  Marker m;
  const auto [visible, sx, sy] = project(lx, ly, lz);
  if (!visible) return m;
  m.visible = true;
  m.ambiguous = near_half(sx) || near_half(sy);
  const long double rx = std::nearbyint(sx), ry = std::nearbyint(sy);
  m.on_screen = rx >= 0 && rx <= 319 && ry >= 0 && ry <= 199;
  if (m.on_screen) m.x = static_cast<int>(rx), m.y = static_cast<int>(ry);
  return m;
}

// How often each case came up: a script that misses one proves nothing of it.
struct Seen {
  uint64_t frames = 0, on_plane = 0, behind_eye = 0, off_screen = 0, on_screen = 0, over_sphere = 0,
           full_checks = 0, ambiguous = 0;
  float lzz_min = INFINITY, lzz_max = -INFINITY, katlx_span = 0, katly_span = 0;
};

// Everything one frame must show, as a message naming what is wrong.
std::string check_frame(const FakePlatform& p, const VelmicProgram& v, const Marker& m, Seen& seen) {
  const auto& screen = p.screen;
  if (m.ambiguous) {
    ++seen.ambiguous;
    return "";
  }
  for (int y = 0; y < 200; ++y) {
    const uint8_t pixel = screen[y * 320 + 319];
    const bool marker_here = m.on_screen && m.x == 319 && m.y == y;
    if (pixel != v.KOLORTLA && !marker_here)
      return "column 319, row " + std::to_string(y) + " holds " + std::to_string(pixel);
  }
  if (m.on_screen && screen[m.y * 320 + m.x] != 255)
    return "no marker at " + std::to_string(m.x) + "," + std::to_string(m.y);
  // Triangles reach colour 255 only from a corner of colour 255; without
  // one, every 255 on the screen is the marker.
  const bool corner_at_255 =
      std::find(v.TABLICAKOLOROW.begin(), v.TABLICAKOLOROW.end(), 255) != v.TABLICAKOLOROW.end();
  if (!corner_at_255) {
    ++seen.full_checks;
    const auto count = std::count(screen.begin(), screen.end(), uint8_t{255});
    if (count != (m.on_screen ? 1 : 0)) return std::to_string(count) + " pixels of colour 255";
  }
  return "";
}

void tally(const VelmicProgram& v, float lz, const Marker& m, const FakePlatform& p, Seen& seen) {
  ++seen.frames;
  if (lz == -2.0f) ++seen.on_plane;
  if (!m.visible) ++seen.behind_eye;
  else if (!m.on_screen) ++seen.off_screen;
  else ++seen.on_screen;
  // Behind the sphere and drawn over it: the pixel beside the marker is
  // one of the sphere's, not the clear colour.
  if (m.on_screen && lz > 0 && m.x > 0 && p.screen[m.y * 320 + m.x - 1] != v.KOLORTLA) ++seen.over_sphere;
  seen.lzz_min = std::min(seen.lzz_min, v.LZZ);
  seen.lzz_max = std::max(seen.lzz_max, v.LZZ);
  seen.katlx_span = std::max(seen.katlx_span, std::fabs(v.KATLX));
  seen.katly_span = std::max(seen.katly_span, std::fabs(v.KATLY));
}

TEST(Marker, OnTheScreensEdgesAndJustPast) {
  // The light at radius 1 swung about Y (columns) or about X (rows) until it
  // projects onto the wanted column or row; both move monotonically with the
  // angle within 60 degrees.
  struct Case {
    bool column;  // else a row
    int target;
    bool drawn;
  };
  const Case cases[] = {
      {true, 0, true},   {true, 319, true},  {true, -1, false}, {true, 320, false},
      {false, 0, true},  {false, 199, true}, {false, -1, false}, {false, 200, false},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    VelmicProgram v(platform, Variant::B);
    v.startup();
    float& angle = c.column ? v.KATLY : v.KATLX;
    const auto place = [&](float a) {
      angle = a;
      v.OBROTY();
      const Projected p = project(v.LX, v.LY, v.LZ);
      return c.column ? p.x : p.y;
    };
    // Columns fall as KATLY grows, rows rise with KATLX.
    float low = -1.0f, high = 1.0f;
    for (int i = 0; i < 60; ++i) {
      const float mid = (low + high) / 2;
      ((place(mid) < c.target) == c.column ? high : low) = mid;
    }
    place(low);
    const Marker marker = expected_marker(v.LX, v.LY, v.LZ);
    const std::string where = std::string(c.column ? "column " : "row ") + std::to_string(c.target);
    ASSERT_EQ(marker.on_screen, c.drawn) << where;
    ASSERT_FALSE(marker.ambiguous) << where;
    if (c.drawn) {
      ASSERT_EQ(c.column ? marker.x : marker.y, c.target) << where;
    }
    Seen seen;
    ASSERT_TRUE(v.MAIN());
    EXPECT_EQ(check_frame(platform, v, marker, seen), "") << where;
    EXPECT_EQ(seen.full_checks, 1u) << where << ": a corner of colour 255 hides the count";
  }
}

constexpr double TURN = 2 * M_PI;

struct ScriptRun {
  const char* name;
  Variant variant;
  uint64_t seed;
  float start_lzz;  // -1 is the program's own start; -2 is on the eye plane
  std::vector<Hold> opening;
  bool bursty;
  // What the run must have come through, where its opening takes it.
  bool on_plane, behind_eye, over_sphere;
  std::optional<float> lzz_below, lzz_above;   // LZZ went below the one, above the other
  std::optional<double> katlx_turns, katly_turns;  // the light's angles went this far
};

const ScriptRun RUNS[] = {
    {"ThroughTheEyePlaneThenFarBehindTheSphere", Variant::A, 1, -1.0f,
     {{MINUS, 150},     // from -1 through the eye plane to behind the eye
      {PLUS, 2400},     // to +22.5, far behind the sphere
      {LEFT, 1440}},    // four turns about Y at that radius
     false, false, true, true, -2.4f, 21.0f, {}, 3.9},
    {"FromTheEyePlaneFarOutInFront", Variant::B, 2, -2.0f,
     {{UP, 1440},       // four turns about X, starting on the eye plane
      {MINUS, 3000},    // to -32: behind the eye
      {RIGHT, 180}},    // half a turn about Y: far behind the sphere
     false, true, true, false, -31.0f, {}, 3.9, 0.49},
    {"RandomHolds", Variant::A, 3, -1.0f, {}, false, false, false, false, {}, {}, {}, {}},
    {"RandomBursts", Variant::B, 4, -1.0f, {}, true, false, false, false, {}, {}, {}, {}},
};

// Frames per script: the total, shared among the scripts, is quick by
// default (a few seconds a script) and VELMIC_SOAK_FRAMES for long soaks.
uint64_t frames_per_run() {
  // The sanitizers make a frame about 13 times slower.
  const uint64_t quick = test::SANITIZED ? 20000 : 60000;
  return soak_count("VELMIC_SOAK_FRAMES", quick) / std::size(RUNS);
}

void PrintTo(const ScriptRun& run, std::ostream* out) { *out << run.name; }

class LightAnywhere : public testing::TestWithParam<ScriptRun> {};

TEST_P(LightAnywhere, EveryFrameShowsTheMarkerExactlyWhereTheLightIs) {
  const ScriptRun& run = GetParam();
  FakePlatform platform;
  VelmicProgram v(platform, run.variant);
  v.startup();
  v.LZZ = run.start_lzz;
  KeyScript script(run.seed, run.opening, run.bursty);
  Seen seen;
  const uint64_t frames = frames_per_run();
  for (uint64_t frame = 1; frame <= frames; ++frame) {
    // The light's place in this frame, before the frame projects it.
    v.OBROTY();
    const float lx = v.LX, ly = v.LY, lz = v.LZ;
    const Marker marker = expected_marker(lx, ly, lz);
    const float katlx = v.KATLX, katly = v.KATLY, lzz = v.LZZ;
    for (uint8_t key : script.next(v)) platform.keys.push(key);
    ASSERT_TRUE(v.MAIN()) << "frame " << frame;
    const std::string wrong = check_frame(platform, v, marker, seen);
    ASSERT_EQ(wrong, "") << "frame " << frame << ": KATLX " << katlx << ", KATLY " << katly << ", LZZ " << lzz
                         << ", light at " << lx << " " << ly << " " << lz;
    tally(v, lz, marker, platform, seen);
  }
  std::printf("%llu frames: %llu on the eye plane, %llu behind the eye, %llu off the screen, %llu on it "
              "(%llu over the sphere from behind); %llu with every 255 counted, %llu too close to call; "
              "LZZ %.2f..%.2f\n",
              static_cast<unsigned long long>(seen.frames), static_cast<unsigned long long>(seen.on_plane),
              static_cast<unsigned long long>(seen.behind_eye), static_cast<unsigned long long>(seen.off_screen),
              static_cast<unsigned long long>(seen.on_screen), static_cast<unsigned long long>(seen.over_sphere),
              static_cast<unsigned long long>(seen.full_checks), static_cast<unsigned long long>(seen.ambiguous),
              seen.lzz_min, seen.lzz_max);
  EXPECT_GT(seen.on_screen, 0u);
  EXPECT_GT(seen.off_screen, 0u);
  if (run.on_plane) {
    EXPECT_GT(seen.on_plane, 0u);
  }
  if (run.behind_eye) {
    EXPECT_GT(seen.behind_eye, 0u);
  }
  if (run.over_sphere) {
    EXPECT_GT(seen.over_sphere, 0u);
  }
  if (run.lzz_below) {
    EXPECT_LE(seen.lzz_min, *run.lzz_below);
  }
  if (run.lzz_above) {
    EXPECT_GE(seen.lzz_max, *run.lzz_above);
  }
  if (run.katlx_turns) {
    EXPECT_GE(seen.katlx_span, *run.katlx_turns * TURN);
  }
  if (run.katly_turns) {
    EXPECT_GE(seen.katly_span, *run.katly_turns * TURN);
  }
  // The counting check, the strongest, must not be the exception.
  EXPECT_GT(seen.full_checks, seen.frames / 2);
  EXPECT_LE(seen.ambiguous, seen.frames / 1000);

  // The run ends on an ordinary key, with both counters long past what 16
  // bits hold: the report is the rate of the whole run.
  const uint64_t ticks = 70000 + run.seed;
  platform.tick(static_cast<int>(ticks));
  platform.keys.push(0x01);
  ASSERT_FALSE(v.MAIN());
  v.exit_sequence();
  const double rate = static_cast<double>(frames + 1) / (static_cast<double>(ticks) * 0.055);
  EXPECT_NEAR(test::reported_rate(platform.out), std::fmod(rate, 1000.0), 0.006) << platform.out;
  EXPECT_EQ(platform.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LightAnywhere, testing::ValuesIn(RUNS),
                         [](const testing::TestParamInfo<ScriptRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmic
