// What the frames see must not depend on which extended precision does the
// work: the turned model at every angle it turns through and the light's
// float32 position for a million reachable light states, from the
// program's own turning code and from each arithmetic side by side. This
// needs the x87 in the process, so it runs on x86-64, in both builds.
#include <cstring>
#include <span>

#include "ext_support.h"
#include "proc/obrotyf.h"
#include "velmic.h"

#if defined(VELMIC_HAS_X87)

namespace velmic::test {
namespace {

struct X87 {
  using E = long double;
  static void sincos(float angle, E& s, E& c) { fpu::x87::sincos(angle, s, c); }
  static float store(E v) { return fpu::x87::store32(v); }
};
struct Soft {
  using E = SoftExt;
  static void sincos(float angle, E& s, E& c) { SoftExt(angle).sincos(s, c); }
  static float store(E v) { return v.to_float(); }
};

// A point turned about X, Y and Z in turn, each axis's pair stored as
// float32 before the next: what ROTACJAX does.
template <typename A>
struct Turn {
  typename A::E sx, cx, sy, cy, sz, cz;
  Turn(float x, float y, float z) {
    A::sincos(x, sx, cx);
    A::sincos(y, sy, cy);
    A::sincos(z, sz, cz);
  }
  void operator()(PUNKT3D& p) const {
    using E = typename A::E;
    E a = p.y, b = p.z;
    p.y = A::store(a * cx - b * sx);
    p.z = A::store(a * sx + b * cx);
    a = p.x, b = p.z;
    p.x = A::store(a * cy + b * sy);
    p.z = A::store(b * cy - a * sy);
    a = p.x, b = p.y;
    p.x = A::store(a * cz - b * sz);
    p.y = A::store(a * sz + b * cz);
  }
};

using Table = std::array<PUNKT3D, VERTICES>;

template <typename A>
Table turned(Table t, float angle) {
  const Turn<A> turn(angle, angle, angle);
  for (PUNKT3D& p : t) turn(p);
  return t;
}

TEST(ArithmeticsAgree, TurnedTablesAtEveryModelAngle) {
  fpu::x87::reset();
  int angles = 0;
  for (float angle : model_angles()) {
    Obrotyf program;
    program.set_angles(angle, angle, angle);
    for (const Table* model : {&OBIEKT, &WERSOR}) {
      Table own = *model;
      program.turn_all(own);
      const Table x87 = turned<X87>(*model, angle), soft = turned<Soft>(*model, angle);
      ASSERT_EQ(std::memcmp(&x87, &soft, sizeof x87), 0) << "angle " << angle;
      ASSERT_EQ(std::memcmp(&own, &x87, sizeof x87), 0) << "angle " << angle;
    }
    ++angles;
  }
  EXPECT_EQ(angles, 361);
}

// The light's values reachable from the start by holding one key: the
// angles either way from 0, the distance either way from -1.
struct LightValues {
  std::vector<float> angles, distances;
  LightValues() {
    const int presses = static_cast<int>(operand_count("VELMIC_LIGHT_PRESSES", 1000000));
    angles = light_angles(presses, true);
    const std::vector<float> down = light_angles(presses, false);
    angles.insert(angles.end(), down.begin(), down.end());
    angles.push_back(0.0f);
    const SoftExt zoom(float_of(0x3C23D70Au));
    for (bool nearer : {true, false}) {
      float z = -1.0f;
      for (int i = 0; i < 20000; ++i) distances.push_back(z = (nearer ? SoftExt(z) + zoom : SoftExt(z) - zoom).to_float());
    }
    distances.push_back(-1.0f);
  }
};

constexpr int SHARDS = 4;
class LightStates : public testing::TestWithParam<int> {};

// The light starts at (0, 0, LZZ) and turns about X by KATLX, then about Y
// by KATLY; its Z angle is 0.
TEST_P(LightStates, LightPositionForAMillionReachableStates) {
  fpu::x87::reset();
  static const LightValues values;
  std::mt19937_64 rng(1000 + GetParam());
  const uint64_t states = operand_count("VELMIC_LIGHT_STATES", 1000000) / SHARDS;
  const auto pick = [&](const std::vector<float>& v) { return v[rng() % v.size()]; };
  for (uint64_t i = 0; i < states; ++i) {
    const float katlx = pick(values.angles), katly = pick(values.angles), lzz = pick(values.distances);
    Obrotyf program;
    program.set_angles(katlx, katly, 0.0f);
    program.X = 0.0f, program.Y = 0.0f, program.Z = lzz;
    program.ROTACJAX();
    PUNKT3D x87{0.0f, 0.0f, lzz}, soft{0.0f, 0.0f, lzz};
    Turn<X87>(katlx, katly, 0.0f)(x87);
    Turn<Soft>(katlx, katly, 0.0f)(soft);
    const PUNKT3D own{program.X, program.Y, program.Z};
    ASSERT_EQ(std::memcmp(&x87, &soft, sizeof x87), 0) << katlx << " " << katly << " " << lzz;
    ASSERT_EQ(std::memcmp(&own, &x87, sizeof x87), 0) << katlx << " " << katly << " " << lzz;
  }
}

INSTANTIATE_TEST_SUITE_P(ArithmeticsAgree, LightStates, testing::Range(0, SHARDS));

}  // namespace
}  // namespace velmic::test

#endif
