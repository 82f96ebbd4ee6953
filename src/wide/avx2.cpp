// The wide kernels once more, compiled for AVX2 (the build gives this file
// -mavx2 on x86-64); chosen at run time only where the processor has it.
#include <cstdint>
#include <cstring>

#include "wide/kernels.h"

#if defined(__AVX2__)
namespace velmic::avx2 {
#include "wide/kernels.inc"
}  // namespace velmic::avx2
#endif
