// The AVX-512 path's rasteriser kernels in intrinsics (see avx512_raster.cpp).
#pragma once

#include "wide/kernels.h"

namespace velmic::avx512 {

void fill_spans_intrinsics(uint8_t* frame, const Spans& s);
// The same for the spans set up by set_up_plan_intrinsics, which also
// sets up each span's first_pixels.
void fill_planned_spans(uint8_t* frame, const Spans& s);
// The kernels' set_up_plan 16 rows at a time.
void set_up_plan_intrinsics(const Plans& p, int i, Spans& s);

}  // namespace velmic::avx512
