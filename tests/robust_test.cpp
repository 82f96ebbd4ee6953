// The program under abuse, in-process: the light steered anywhere for tens
// of thousands of frames, counters past 16 bits, hostile command lines.
//
// For long soaks, VELMIC_SOAK_FRAMES sets the frames of all the key scripts
// together and VELMIC_SOAK_COMMAND_LINES the rounds of random command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "key_script.h"
#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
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

// The rate shown in a report "\r\nddd.dd klatek/sek".
double shown_rate(const std::string& out) { return std::stod(out.substr(2, 6)); }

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
#if defined(__SANITIZE_ADDRESS__)
  const uint64_t quick = 20000;  // the sanitizers make a frame about 13 times slower
#else
  const uint64_t quick = 60000;
#endif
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
  EXPECT_NEAR(shown_rate(platform.out), std::fmod(rate, 1000.0), 0.006) << platform.out;
  EXPECT_EQ(platform.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LightAnywhere, testing::ValuesIn(RUNS),
                         [](const testing::TestParamInfo<ScriptRun>& info) { return std::string(info.param.name); });

// ---- Hostile command lines ----

// Whether this build has the window, whose options the command lines use.
const OptionSpec* backend_option(std::string_view name) {
  for (const Backend* b : backends())
    for (const OptionSpec& o : b->options)
      if (o.name == name) return &o;
  return nullptr;
}
const Backend* backend_flagged(std::string_view flag) {
  for (const Backend* b : backends())
    if (b->flag == flag) return b;
  return nullptr;
}

// Random command lines of three kinds, reproducible from the seed: good ones
// made from known options (which must parse back to exactly those options),
// good ones with one thing broken, and junk built from option names, numbers
// at and past every limit, malformed key lists, non-ASCII and control bytes.
class CommandLines {
 public:
  explicit CommandLines(uint64_t seed) : rng_(seed) {}

  // A good command line and the options it stands for.
  std::vector<std::string> good(Options& o) { return flat(good_parts(o)); }

  // A good command line with one option given twice: always refused.
  std::vector<std::string> repeated() {
    Options o;
    std::vector<std::vector<std::string>> parts;
    while (parts.empty()) parts = good_parts(o);
    const auto again = parts[below(parts.size())];
    parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), again);
    return flat(parts);
  }

  // A good command line with one thing broken: always refused.
  std::vector<std::string> broken(std::string& what) {
    Options o;
    Parts parts = good_parts(o);
    const auto add = [&](std::vector<std::string> part) {
      parts.insert(parts.begin() + static_cast<ptrdiff_t>(below(parts.size() + 1)), std::move(part));
    };
    const auto add_keys = [&](std::vector<ScriptedKey> keys, const std::string& tail) {
      std::erase_if(parts, [](const auto& part) { return part[0].rfind("--keys", 0) == 0; });
      add(valued("--keys", key_list(keys) + tail));
    };
    static const char* const bad_counts[] = {"0", "-1", "+5", " 5", "5 ", "1e3", "0x10", "", "1000000000001",
                                             "18446744073709551616", "\xd9\xa3"};
    auto keys = random_keys(1 + below(20));
    switch (below(13)) {
      case 0:
        what = "a key's frame before the one ahead of it";
        keys.push_back({keys.back().frame + 1 + below(5), 0x4B});
        keys.push_back({1 + below(keys.back().frame - 1), 0x4D});
        add_keys(keys, "");
        break;
      case 1:
        what = "a key in frame 0 or past the last frame there can be";
        add_keys(keys, chance(2) ? ",0:4B" : ",1000000000001:4B");
        break;
      case 2: {
        static const char* const tails[] = {",", ",,1:4B", ",1:4", ",1:4B4", ",1:g0", ",1:", ",:4B", ",1;4B", ",1:4B:"};
        what = "a malformed key entry";
        add_keys(keys, pick(tails));
        break;
      }
      case 3:
      case 4: {
        what = "a frame count that is not one";
        const std::string name = chance(2) ? "--frames" : "--screenshot-frame";
        std::erase_if(parts, [&](const auto& part) { return part[0].rfind(name, 0) == 0; });
        add(valued(name, pick(bad_counts)));
        break;
      }
      case 5:
        what = "the screenshot after the last frame";
        std::erase_if(parts, [](const auto& part) {
          return part[0].rfind("--frames", 0) == 0 || part[0].rfind("--screenshot", 0) == 0;
        });
        add(valued("--frames", "10"));
        add(valued("--screenshot", "s.png"));
        add(valued("--screenshot-frame", std::to_string(11 + below(MAX_FRAMES - 10))));
        break;
      case 6:
        what = "a screenshot frame with no screenshot";
        std::erase_if(parts, [](const auto& part) { return part[0].rfind("--screenshot", 0) == 0; });
        add(valued("--screenshot-frame", "1"));
        break;
      case 7:
        what = "a window option with --headless or --terminal";
        std::erase_if(parts, [](const auto& part) {
          return part[0] == "--headless" || part[0] == "--terminal" || part[0] == "--fullscreen" ||
                 part[0] == "--vga-timing";
        });
        add({chance(2) ? "--headless" : "--terminal"});
        add({chance(2) ? "--fullscreen" : "--vga-timing"});
        break;
      case 8:
        what = "an empty file name";
        std::erase_if(parts, [](const auto& part) { return part[0].rfind("--dump", 0) == 0; });
        add(valued("--dump", ""));
        break;
      case 9:
        what = "a flag with a value";
        std::erase_if(parts, [](const auto& part) { return part[0] == "--headless"; });
        add({"--headless=1"});
        break;
      case 10: {
        what = "an option with its value missing at the end";
        static const char* const takes_value[] = {"--frames", "--keys", "--dump", "--screenshot", "--record"};
        const std::string name = pick(takes_value);
        std::erase_if(parts, [&](const auto& part) { return part[0].rfind(name, 0) == 0; });
        parts.push_back({name});
        return flat(parts);
      }
      case 11: {
        what = "one file for two outputs";
        static const char* const outputs[][2] = {{"--dump", "--screenshot"}, {"--dump", "--record"},
                                                 {"--screenshot", "--record"}, {"--save-keys", "--dump"},
                                                 {"--save-keys", "--record"}};
        const auto& pair = outputs[below(std::size(outputs))];
        std::erase_if(parts, [&](const auto& part) {
          return part[0].rfind(pair[0], 0) == 0 || part[0].rfind(pair[1], 0) == 0;
        });
        const std::string name = random_name();
        add(valued(pair[0], name));
        add(valued(pair[1], name));
        break;
      }
      default:
        what = "an option that does not exist";
        add({chance(2) ? "--frame" : "-frames", "5"});
        break;
    }
    return flat(parts);
  }

  std::vector<std::string> junk() {
    std::vector<std::string> args;
    const uint64_t n = below(8);
    for (uint64_t i = 0; i < n; ++i) args.push_back(junk_word());
    return args;
  }

 private:
  using Parts = std::vector<std::vector<std::string>>;  // each option with its value

  static std::vector<std::string> flat(const Parts& parts) {
    std::vector<std::string> args;
    for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
    return args;
  }

  Parts good_parts(Options& o) {
    o = Options{};
    Parts parts;
    if (chance(2)) o.backend = backend_flagged(chance(3) ? "--terminal" : "--headless");
    if (o.backend) parts.push_back({std::string(o.backend->flag)});
    if (chance(2)) o.frames = 1 + below(chance(4) ? MAX_FRAMES : 1000);
    if (chance(3)) o.keys = random_keys(below(40));
    if (chance(3)) o.dump = random_name();
    if (chance(3)) o.screenshot = random_name();
    if (!o.screenshot.empty() && chance(2))
      o.screenshot_frame = 1 + below(o.frames ? *o.frames : MAX_FRAMES);
    if (chance(3)) o.record = random_name();
    // Two outputs may not share a file.
    if (o.screenshot == o.dump) o.screenshot.clear(), o.screenshot_frame.reset();
    if (o.record == o.dump || o.record == o.screenshot) o.record.clear();
    if (chance(4)) o.save_keys = random_name();
    if (o.save_keys == o.dump || o.save_keys == o.screenshot || o.save_keys == o.record) o.save_keys.clear();
    for (const char* window_option : {"--fullscreen", "--vga-timing"})
      if (!o.backend && backend_option(window_option) && chance(4)) {
        o.backend_options.push_back(backend_option(window_option));
        if (o.backend_options.back()->name == "--fullscreen") o.window.fullscreen = true;
      }
    if (o.frames) parts.push_back(valued("--frames", std::to_string(*o.frames)));
    if (!o.keys.empty()) parts.push_back(valued("--keys", key_list(o.keys)));
    if (!o.dump.empty()) parts.push_back(valued("--dump", o.dump));
    if (!o.screenshot.empty()) parts.push_back(valued("--screenshot", o.screenshot));
    if (o.screenshot_frame) parts.push_back(valued("--screenshot-frame", std::to_string(*o.screenshot_frame)));
    if (!o.record.empty()) parts.push_back(valued("--record", o.record));
    if (!o.save_keys.empty()) parts.push_back(valued("--save-keys", o.save_keys));
    for (const OptionSpec* option : o.backend_options) parts.push_back({std::string(option->name)});
    std::shuffle(parts.begin(), parts.end(), rng_);
    return parts;
  }

  uint64_t below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(uint64_t one_in) { return below(one_in) == 0; }
  template <size_t N>
  const char* pick(const char* const (&words)[N]) {
    return words[below(N)];
  }

  std::vector<std::string> valued(const std::string& name, const std::string& value) {
    if (chance(2)) return {name + "=" + value};
    return {name, value};
  }

  std::string random_name() {
    static const char* const names[] = {"out.raw", "shot.png", "rec.gif", "/dev/null", "--frames", "-",
                                        "=", "a=b", "\xc5\xbc\xc3\xb3\xc5\x82w.png", " ", "x\ny"};
    return pick(names);
  }

  std::vector<ScriptedKey> random_keys(uint64_t n) {
    std::vector<ScriptedKey> keys;
    uint64_t frame = 1;
    for (uint64_t i = 0; i < n; ++i) {
      if (chance(2)) frame += below(chance(8) ? MAX_FRAMES - frame + 1 : 10);
      keys.push_back({frame, static_cast<uint8_t>(below(256))});
    }
    if (keys.empty()) keys.push_back({1, 0x4B});
    return keys;
  }

  std::string key_list(const std::vector<ScriptedKey>& keys) {
    static const char* const HEX[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string list;
    for (const ScriptedKey& k : keys) {
      const char* digits = HEX[below(2)];
      if (!list.empty()) list += ',';
      list += std::to_string(k.frame) + ':' + digits[k.scan >> 4] + digits[k.scan & 15];
    }
    return list;
  }

  std::string junk_number() {
    static const char* const numbers[] = {"0", "1", "-1", "-3", "+5", " 5", "5 ", "0x10", "1e9", "007", "",
                                          "1000000000000", "1000000000001", "18446744073709551615",
                                          "18446744073709551616", "99999999999999999999999",
                                          "\xd9\xa3", "\xef\xbc\x95", "4294967296", "65536", "32768"};
    if (chance(3)) {
      std::string digits;
      const uint64_t n = 1 + below(26);
      for (uint64_t i = 0; i < n; ++i) digits += static_cast<char>('0' + below(10));
      return digits;
    }
    return pick(numbers);
  }

  std::string junk_keys() {
    static const char* const entries[] = {"1:4B", "1:4b", "0:4B", "1:4", "1:GG", "1:4B4", ":4B", "1:",
                                          "", "2:01", "1:4B:4D", "x:4B", "-1:4B", "18446744073709551616:4B",
                                          "1000000000001:4B", "1000000000000:4B", "1 :4B", "\xc5\xbc:4B"};
    std::string list;
    const uint64_t n = below(chance(10) ? 3000 : 6);
    for (uint64_t i = 0; i < n; ++i) {
      if (i > 0) list += chance(20) ? ",," : ",";
      list += chance(2) ? pick(entries) : junk_number() + ":" + pick(entries);
    }
    if (chance(10)) list += ",";
    return list;
  }

  std::string junk_bytes() {
    std::string s;
    const uint64_t n = below(12);
    for (uint64_t i = 0; i < n; ++i) s += static_cast<char>(1 + below(255));  // no NUL: argv has none
    return s;
  }

  std::string junk_word() {
    static const char* const names[] = {"--frames", "--keys", "--dump", "--screenshot", "--screenshot-frame",
                                        "--record", "--help", "-h", "--version", "--headless", "--terminal",
                                        "--fullscreen", "--vga-timing", "--frame", "--FRAMES", "-frames", "--", "-",
                                        "---frames", "--frames=", "--headless=1", "--keys=", "", "\xff\xfe",
                                        "--d\xc3\xbcmp"};
    switch (below(6)) {
      case 0: return pick(names);
      case 1: return std::string(pick(names)) + "=" + junk_number();
      case 2: return junk_number();
      case 3: return junk_keys();
      case 4: return std::string(chance(2) ? "--keys=" : "") + junk_keys();
      default: return junk_bytes();
    }
  }

  std::mt19937_64 rng_;
};

// What any accepted command line must give, whatever it was. With --help
// or --version the program only prints the usage or its version, so options
// that go together unchecked.
std::string check_accepted(const Options& o) {
  if (o.frames && (*o.frames == 0 || *o.frames > MAX_FRAMES)) return "frame count out of range";
  if (o.screenshot_frame && (*o.screenshot_frame == 0 || *o.screenshot_frame > MAX_FRAMES))
    return "screenshot frame out of range";
  if (o.keys.size() > MAX_SCRIPTED_KEYS) return "too many keys";
  for (size_t i = 0; i < o.keys.size(); ++i) {
    if (o.keys[i].frame == 0 || o.keys[i].frame > MAX_FRAMES) return "key frame out of range";
    if (i > 0 && o.keys[i].frame < o.keys[i - 1].frame) return "key frames decrease";
  }
  if (o.help || o.version) return "";
  if (o.screenshot_frame && o.screenshot.empty()) return "screenshot frame without a screenshot";
  if (o.screenshot_frame && o.frames && *o.screenshot_frame > *o.frames) return "screenshot after the last frame";
  if (o.backend)
    for (const OptionSpec* option : o.backend_options)
      if (!o.backend->accepts(option)) return std::string(option->name) + " with " + std::string(o.backend->flag);
  const auto same = [](const std::string& a, const std::string& b) { return !a.empty() && a == b; };
  if (same(o.dump, o.screenshot) || same(o.dump, o.record) || same(o.screenshot, o.record) ||
      same(o.save_keys, o.dump) || same(o.save_keys, o.screenshot) || same(o.save_keys, o.record))
    return "two outputs in one file";
  return "";
}

std::string same_options(const Options& a, const Options& b) {
  auto sorted = [](std::vector<const OptionSpec*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  if (a.help != b.help || a.backend != b.backend || sorted(a.backend_options) != sorted(b.backend_options) ||
      a.window.fullscreen != b.window.fullscreen || a.window.display_rate != b.window.display_rate ||
      a.window.size != b.window.size)
    return "flags differ";
  if (a.frames != b.frames) return "frames differ";
  if (a.screenshot_frame != b.screenshot_frame) return "screenshot frames differ";
  if (a.dump != b.dump || a.screenshot != b.screenshot || a.record != b.record || a.save_keys != b.save_keys)
    return "file names differ";
  if (a.keys.size() != b.keys.size()) return "key counts differ";
  for (size_t i = 0; i < a.keys.size(); ++i)
    if (a.keys[i].frame != b.keys[i].frame || a.keys[i].scan != b.keys[i].scan)
      return "key " + std::to_string(i + 1) + " differs";
  return "";
}

std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    s += '\'';
    for (unsigned char c : a) {
      if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        s += hex;
      } else {
        s += static_cast<char>(c);
      }
    }
    s += "' ";
  }
  return s.size() > 2000 ? s.substr(0, 2000) + "..." : s;
}

TEST(CommandLine, RandomCommandLinesParseBackOrAreRefused) {
  CommandLines lines(20240611);
  const int rounds = static_cast<int>(soak_count("VELMIC_SOAK_COMMAND_LINES", 5000));
  int refused = 0, accepted = 0;
  for (int i = 0; i < rounds; ++i) {
    Options wanted;
    const auto args = lines.good(wanted);
    const ParseResult r = parse_options(args, backends());
    ASSERT_EQ(r.error, "") << shown(args);
    ASSERT_EQ(same_options(r.options, wanted), "") << shown(args);

    const auto twice = lines.repeated();
    const ParseResult t = parse_options(twice, backends());
    ASSERT_NE(t.error.find("given twice"), std::string::npos) << shown(twice) << ": " << t.error;

    std::string what;
    const auto bad = lines.broken(what);
    ASSERT_NE(parse_options(bad, backends()).error, "") << what << ": " << shown(bad);

    for (int j = 0; j < 2; ++j) {
      const auto junk = lines.junk();
      const ParseResult p = parse_options(junk, backends());
      if (p.error.empty()) {
        ++accepted;
        ASSERT_EQ(check_accepted(p.options), "") << shown(junk);
      } else {
        ++refused;
      }
    }
  }
  std::printf("%d good, %d with an option twice, %d broken, %d junk accepted, %d junk refused\n", rounds, rounds,
              rounds, accepted, refused);
  // Junk must come out both ways, or it is not probing the parser.
  EXPECT_GT(accepted, rounds / 50);
  EXPECT_GT(refused, rounds / 2);
}

TEST(CommandLine, KeyListsUpToTheLimitAndOnePast) {
  struct Case {
    size_t entries;
    bool accepted;
  };
  const Case cases[] = {{MAX_SCRIPTED_KEYS, true}, {MAX_SCRIPTED_KEYS + 1, false}};
  for (const Case& c : cases) {
    std::string list = "1:4B,";  // doubled up to the length wanted: quick even unoptimised
    while (list.size() < c.entries * 5) list += list;
    list.resize(c.entries * 5 - 1);
    const ParseResult r = parse_options({"--headless", "--keys", list}, backends());
    EXPECT_EQ(r.error.empty(), c.accepted) << c.entries << ": " << r.error;
    if (c.accepted) {
      EXPECT_EQ(r.options.keys.size(), c.entries);
    } else {
      EXPECT_EQ(r.error, "--keys: more than 1000000 keys");
    }
  }
}

}  // namespace
}  // namespace velmic
