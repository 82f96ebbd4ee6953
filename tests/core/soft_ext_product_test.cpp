// The 64 x 64 -> 128 bit product by 32-bit halves, which the WebAssembly
// build's extended arithmetic uses, against the compiler's own product.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "soft_ext.h"

namespace velmic::fpu {
namespace {

using u128 = unsigned __int128;

void expect_product(uint64_t a, uint64_t b) {
  const u128 halves = product_by_halves(a, b), plain = static_cast<u128>(a) * b;
  EXPECT_EQ(static_cast<uint64_t>(halves >> 64), static_cast<uint64_t>(plain >> 64)) << std::hex << a << " * " << b;
  EXPECT_EQ(static_cast<uint64_t>(halves), static_cast<uint64_t>(plain)) << std::hex << a << " * " << b;
}

TEST(SoftExtProduct, ByHalvesAsTheWholeProduct) {
  // Carries out of every partial sum: halves of all ones, single bits at
  // the halves' edges, the significands' integer bit.
  std::vector<uint64_t> edges = {0, 1, 2, 0xFFFFFFFFu, 0x100000000u, 0x1FFFFFFFFu, 0xFFFFFFFF00000000u,
                                 UINT64_MAX, UINT64_MAX - 1, 1ull << 63, (1ull << 63) | 1, 0x8000000080000000u,
                                 0x7FFFFFFFFFFFFFFFu, 0xC000000000000000u, 0xAAAAAAAAAAAAAAAAu, 0x5555555555555555u};
  for (uint64_t a : edges)
    for (uint64_t b : edges) expect_product(a, b);
  std::mt19937_64 rng(99);
  for (int n = 0; n < 1000000; ++n) {
    uint64_t a = rng(), b = rng();
    if (n % 4 == 1) a |= 0xFFFFFFFF;         // low half all ones
    if (n % 4 == 2) b |= 0xFFFFFFFF00000000;  // high half all ones
    if (n % 8 == 3) a >>= rng() % 64;
    expect_product(a, b);
  }
  static_assert(product_by_halves(UINT64_MAX, UINT64_MAX) == static_cast<u128>(UINT64_MAX) * UINT64_MAX);
}

}  // namespace
}  // namespace velmic::fpu
