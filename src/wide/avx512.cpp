// The wide kernels once more, compiled for AVX-512 (the build gives this file
// -mavx512f -mavx512bw -mavx512vl -mavx512dq -mbmi2 on x86-64); chosen at
// run time only where the processor has them all. The vectors stay 32 bytes
// wide, so the kernels keep their lanes, and gain AVX-512's masks, blends
// and conversions.
#include <cstdint>
#include <cstring>
#include <utility>

#include "wide/avx512_raster.h"
#include "wide/kernels.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512DQ__) && defined(__BMI2__)
#define VELMIC_VECTOR_BYTES 32
namespace velmic::avx512 {
#include "wide/kernels.inc"

// The fill in intrinsics: masked stores of 32 pixels (avx512_raster.cpp).
const Kernels KERNELS = {rounded_colours_zmm, project_eight_zmm, turn_three_zmm, visible_faces_intrinsics, ranks_of_intrinsics,
                         draw_triangles<fill_planned_spans, set_up_plan_intrinsics, 16>, set_up_spans,
                         fill_spans_intrinsics};
}  // namespace velmic::avx512
#endif
