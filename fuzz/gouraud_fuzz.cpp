// Fuzz target for GOURAUDSHADE: 36 bytes are the nine inputs X1 X2 X3,
// Y1 Y2 Y3, K1 K2 K3 (little-endian int32, missing bytes 0). Each input is
// drawn as given and again with its colours cut to 0..255; both must write
// only rows 0..199 and columns 0..318, keep to the corners' colour range
// when the colours are 0..255, and draw the same in every corner order;
// every wide path this processor runs must draw the bytes and leave the
// working state of the plain one, and draw a list made of the triangle as
// the plain way draws its triangles one by one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gouraud_probe.h"
#include "wide/kernels.h"

namespace {

// The wide paths against the plain one on one triangle; empty when they agree.
std::string wide_paths_differ(const velmic::probe::Triangle& t) {
  static velmic::probe::GuardedFrame plain, wide;
  const velmic::Gouraud& p = plain.draw(t, velmic::probe::BACKGROUND_A);
  for (velmic::Path path : {velmic::Path::Wide, velmic::Path::Avx2, velmic::Path::Avx512}) {
    if (!velmic::runs_here(path)) continue;
    wide.g.wide = velmic::kernels_for(path);
    const velmic::Gouraud& w = wide.draw(t, velmic::probe::BACKGROUND_A);
    if (wide.bytes != plain.bytes) return std::string("the ") + velmic::name_of(path) + " path draws different bytes";
    if (w.DK != p.DK || w.YA != p.YA || w.X13 != p.X13 || w.K13 != p.K13)
      return std::string("the ") + velmic::name_of(path) + " path leaves another state";
  }
  return {};
}

// Nine triangles: t in its six corner orders, then moved a few rows and
// columns (wrapping), so that a second group of eight starts in the list.
velmic::Triangles list_of(const velmic::probe::Triangle& t) {
  static constexpr int ORDERS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  auto moved = [](int32_t v, uint32_t by) { return static_cast<int32_t>(static_cast<uint32_t>(v) + by); };
  velmic::Triangles list;
  for (int i = 0; i < 9; ++i) {
    const auto& o = ORDERS[i % 6];
    const uint32_t dx = i < 6 ? 0 : 7u * i, dy = i < 6 ? 0 : 0u - 5u * i;
    list.X1[i] = moved(t[o[0]].x, dx), list.Y1[i] = moved(t[o[0]].y, dy), list.K1[i] = t[o[0]].k;
    list.X2[i] = moved(t[o[1]].x, dx), list.Y2[i] = moved(t[o[1]].y, dy), list.K2[i] = t[o[1]].k;
    list.X3[i] = moved(t[o[2]].x, dx), list.Y3[i] = moved(t[o[2]].y, dy), list.K3[i] = t[o[2]].k;
  }
  list.count = 9;
  return list;
}

// Each wide path's drawing of the list against the plain way's; empty when
// they agree.
std::string lists_differ(const velmic::probe::Triangle& t) {
  static auto list = std::make_unique<velmic::Triangles>();
  static velmic::probe::GuardedFrame plain, wide;
  *list = list_of(t);
  std::memset(plain.bytes.data(), velmic::probe::BACKGROUND_A, plain.bytes.size());
  plain.g.draw_all(*list);
  for (velmic::Path path : {velmic::Path::Wide, velmic::Path::Avx2, velmic::Path::Avx512}) {
    if (!velmic::runs_here(path)) continue;
    wide.g.wide = velmic::kernels_for(path);
    std::memset(wide.bytes.data(), velmic::probe::BACKGROUND_A, wide.bytes.size());
    wide.g.draw_all(*list);
    if (wide.bytes != plain.bytes) return std::string("the ") + velmic::name_of(path) + " path draws a list differently";
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t v[9] = {};
  std::memcpy(v, data, std::min(size, sizeof v));
  velmic::probe::Triangle t{{{v[0], v[3], v[6]}, {v[1], v[4], v[7]}, {v[2], v[5], v[8]}}};
  static velmic::probe::Checker checker;
  for (;;) {
    std::string fault = checker.check(t);
    if (fault.empty()) fault = wide_paths_differ(t);
    if (fault.empty()) fault = lists_differ(t);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", fault.c_str(), velmic::probe::describe(t).c_str());
      std::abort();
    }
    if (velmic::probe::colours_in_0_255(t)) return 0;
    for (velmic::probe::Corner& c : t) c.k &= 0xFF;
  }
}
