#include "cpu.h"

namespace velmic {

bool runs_here(Path path) {
  switch (path) {
    case Path::Plain:
    case Path::Wide: return true;
    case Path::Avx2:
#if defined(__x86_64__)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

// The kernels work on 256-bit vectors: AVX2 holds them whole; the baseline
// x86-64 build splits them into SSE2 pieces and pays more than the plain
// way saves. Elsewhere (128-bit NEON, WebAssembly SIMD) the wide kernels.
Path best_path() {
#if defined(__x86_64__)
  return runs_here(Path::Avx2) ? Path::Avx2 : Path::Plain;
#else
  return Path::Wide;
#endif
}

const char* name_of(Path path) {
  switch (path) {
    case Path::Plain: return "plain";
    case Path::Wide: return "wide";
    case Path::Avx2: return "avx2";
  }
  return "?";
}

}  // namespace velmic
