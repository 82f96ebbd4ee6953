// Obrotyf keeps the sines and cosines of the angles it saw lately: a turn
// must come out the same as with a fresh Obrotyf, whatever came before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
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
  // more others; zeros of both signs among them; angles that share their
  // nearest whole degree (0.017453 and 0.0174533, a full turn each way);
  // one too large to be kept by its degree.
  const float angles[] = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 2.5f, 100.0f, 0.017453f,
                          0.0174533f, 6.2831855f, -6.2831855f, 3e7f};
  const auto any_angle = [&](std::mt19937& rng) { return angles[rng() % std::size(angles)]; };
  std::mt19937 rng(7);
  Obrotyf kept;
  for (int n = 0; n < 5000; ++n) {
    const float kx = any_angle(rng), ky = rng() % 2 ? kx : any_angle(rng), kz = any_angle(rng);
    Obrotyf fresh;
    ASSERT_EQ(turn(kept, kx, ky, kz), turn(fresh, kx, ky, kz)) << n << ": " << kx << " " << ky << " " << kz;
  }
}

}  // namespace
}  // namespace velmic
