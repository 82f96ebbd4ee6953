// Fuzz target for GOURAUDSHADE: 36 bytes are the nine inputs X1 X2 X3,
// Y1 Y2 Y3, K1 K2 K3 (little-endian int32, missing bytes 0). Each input is
// drawn as given and again with its colours cut to 0..255; both must write
// only rows 0..199 and columns 0..318, keep to the corners' colour range
// when the colours are 0..255, and draw the same in every corner order;
// and every wide path this processor runs must draw the bytes and leave
// the working state of the plain one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gouraud_probe.h"
#include "wide/kernels.h"

namespace {

// The wide paths against the plain one on one triangle; empty when they agree.
std::string wide_paths_differ(const velmic::probe::Triangle& t) {
  static velmic::probe::GuardedFrame plain, wide;
  const velmic::Gouraud& p = plain.draw(t, velmic::probe::BACKGROUND_A);
  for (velmic::Path path : {velmic::Path::Wide, velmic::Path::Avx2}) {
    if (!velmic::runs_here(path)) continue;
    wide.g.wide = velmic::kernels_for(path);
    const velmic::Gouraud& w = wide.draw(t, velmic::probe::BACKGROUND_A);
    if (wide.bytes != plain.bytes) return std::string("the ") + velmic::name_of(path) + " path draws different bytes";
    if (w.DK != p.DK || w.YA != p.YA || w.X13 != p.X13 || w.K13 != p.K13)
      return std::string("the ") + velmic::name_of(path) + " path leaves another state";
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
    if (!fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", fault.c_str(), velmic::probe::describe(t).c_str());
      std::abort();
    }
    if (velmic::probe::colours_in_0_255(t)) return 0;
    for (velmic::probe::Corner& c : t) c.k &= 0xFF;
  }
}
