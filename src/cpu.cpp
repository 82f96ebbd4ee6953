#include "cpu.h"

#include <initializer_list>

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
    case Path::Avx512:
#if defined(__x86_64__)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("bmi2");
#else
      return false;
#endif
  }
  return false;
}

Path best_path() {
  for (Path path : {Path::Avx512, Path::Avx2})
    if (runs_here(path)) return path;
  return Path::Wide;
}

const char* name_of(Path path) {
  switch (path) {
    case Path::Plain: return "plain";
    case Path::Wide: return "wide";
    case Path::Avx2: return "avx2";
    case Path::Avx512: return "avx512";
  }
  return "?";
}

}  // namespace velmic
