// Cycles per pixel from the time-stamp counter. The TSC ticks at a fixed
// rate near the nominal clock, so the figure is close to core cycles but
// not exact where the core runs faster or slower than nominal.
#pragma once

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdint>

namespace velmic::bench {

inline uint64_t tsc() { return __rdtsc(); }

// Sets "px/s" and "cyc/px" for a run that drew `pixels` per iteration and
// took `ticks` TSC ticks in all.
inline void pixel_counters(benchmark::State& state, double pixels, uint64_t ticks) {
  const double total = pixels * static_cast<double>(state.iterations());
  state.counters["px/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["cyc/px"] = total > 0 ? static_cast<double>(ticks) / total : 0.0;
}

}  // namespace velmic::bench
