// The AVX-512 path's rasteriser kernels in intrinsics (see avx512_raster.cpp).
#pragma once

#include "wide/kernels.h"

namespace velmic::avx512 {

void fill_spans_intrinsics(uint8_t* frame, const Spans& s);
// The kernels' set_up_plan 16 rows at a time.
void set_up_plan_intrinsics(const Plans& p, int i, Spans& s);

}  // namespace velmic::avx512
