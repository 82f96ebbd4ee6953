// The wide kernels for the instruction set every processor of the target
// has: SSE2 on x86-64, NEON on ARM64, SIMD128 in WebAssembly where enabled.
#include <cstdint>
#include <cstring>

#include "wide/kernels.h"

#if defined(__AVX__)
#define VELMIC_VECTOR_BYTES 32
#else
#define VELMIC_VECTOR_BYTES 16
#endif

namespace velmic::wide {
#include "wide/kernels.inc"

const Kernels KERNELS = {rounded_colours, project_four, turn, ranks_of, plan_eight, set_up_spans, fill_spans};
}  // namespace velmic::wide
