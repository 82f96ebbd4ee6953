// Obrotyf keeps the sines and cosines of the angles it saw lately: a turn
// must come out the same as with a fresh Obrotyf, whatever came before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "proc/obrotyf.h"

namespace velmic {
namespace {

struct Turned {
  uint32_t x, y, z;
  bool operator==(const Turned&) const = default;
};

Turned turn(Obrotyf& o, float kx, float ky, float kz) {
  o.set_angles(kx, ky, kz);
  o.X = 12.5f, o.Y = -7.25f, o.Z = 3.0f;
  o.ROTACJAX();
  return {std::bit_cast<uint32_t>(o.X), std::bit_cast<uint32_t>(o.Y), std::bit_cast<uint32_t>(o.Z)};
}

TEST(RotationAngles, AnySequenceTurnsAsAFreshObrotyf) {
  // Few distinct angles, so that they come back after one, two, three and
  // more others; zeros of both signs among them.
  const float angles[] = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 2.5f, 100.0f, 0.017453f};
  std::mt19937 rng(7);
  Obrotyf kept;
  for (int n = 0; n < 5000; ++n) {
    const float kx = angles[rng() % 8], ky = rng() % 2 ? kx : angles[rng() % 8], kz = angles[rng() % 8];
    Obrotyf fresh;
    ASSERT_EQ(turn(kept, kx, ky, kz), turn(fresh, kx, ky, kz)) << n << ": " << kx << " " << ky << " " << kz;
  }
}

}  // namespace
}  // namespace velmic
