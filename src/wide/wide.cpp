// The wide kernels for the instruction set every processor of the target
// has: SSE2 on x86-64, NEON on ARM64, SIMD128 in WebAssembly where enabled.
#include <cstdint>
#include <cstring>
#include <utility>

#include "wide/kernels.h"

#if defined(__AVX__)
#define VELMIC_VECTOR_BYTES 32
#else
#define VELMIC_VECTOR_BYTES 16
#endif

namespace velmic::wide {
#include "wide/kernels.inc"

#if defined(__wasm__)
// In WebAssembly the plain byte loop fills the spans in a third of the
// block fill's time (the drawing stage in V8); the table points at it. It
// is not inline, so no copy of it is built with this file's flags.
const Kernels KERNELS = {rounded_colours, project_four,           turn,          ranks_of,
                         draw_triangles<velmic::fill_spans>, set_up_spans, velmic::fill_spans};
#else
const Kernels KERNELS = {rounded_colours,            project_four, turn,      ranks_of,
                         draw_triangles<fill_spans>, set_up_spans, fill_spans};
#endif
}  // namespace velmic::wide
