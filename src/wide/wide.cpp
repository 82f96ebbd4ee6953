// The wide kernels for the instruction set every processor of the target
// has: SSE2 on x86-64, NEON on ARM64, SIMD128 in WebAssembly where enabled.
#include <cstdint>
#include <cstring>

#include "wide/kernels.h"

namespace velmic::wide {
#include "wide/kernels.inc"
}  // namespace velmic::wide
