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

Path best_path() { return runs_here(Path::Avx2) ? Path::Avx2 : Path::Wide; }

const char* name_of(Path path) {
  switch (path) {
    case Path::Plain: return "plain";
    case Path::Wide: return "wide";
    case Path::Avx2: return "avx2";
  }
  return "?";
}

}  // namespace velmic
