/*
 * Picks a path's kernel table, yielding nullptr when the build leaves that table out or
 * runs_here() turns the path down.
 */
#include "wide/kernels.h"

namespace velmic {

const Kernels* kernels_for(Path path) {
  switch (path) {
    case Path::Plain: return nullptr;
    case Path::Wide: return &wide::KERNELS;
    case Path::Avx2:
#if defined(VELMIC_AVX2_KERNELS)
      return runs_here(Path::Avx2) ? &avx2::KERNELS : nullptr;
#else
      return nullptr;
#endif
    case Path::Avx512:
#if defined(VELMIC_AVX512_KERNELS)
      return runs_here(Path::Avx512) ? &avx512::KERNELS : nullptr;
#else
      return nullptr;
#endif
  }
  // A value matching no case ends here, as running off the end would be undefined.
  return nullptr;
}

}  // namespace velmic
