// What the processor offers beyond the x86-64 baseline. The fast paths that
// use AVX2 are compiled for it function by function and chosen at run time
// by this flag, so one build runs on every x86-64 processor.
#pragma once

namespace velmic {

#if defined(__x86_64__) || defined(__i386__)
// Set while globals are set up, so the detection is run first.
inline const bool HAS_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

}  // namespace velmic
