// The wide kernels once more, compiled for AVX2 (the build gives this file
// -mavx2 on x86-64); chosen at run time only where the processor has it.
#include <cstdint>
#include <cstring>
#include <utility>

#include "wide/avx2_raster.h"
#include "wide/kernels.h"

#if defined(__AVX2__)
#define VELMIC_VECTOR_BYTES 32
namespace velmic::avx2 {
#include "wide/kernels.inc"

// The rasteriser's kernels in intrinsics, which the drawing stage measures
// faster than these (avx2_raster.cpp).
const Kernels KERNELS = {rounded_colours, project_eight, turn_three, nullptr, ranks_of,
                         draw_triangles<fill_spans_intrinsics>, set_up_spans_intrinsics, fill_spans_intrinsics};
}  // namespace velmic::avx2
#endif
