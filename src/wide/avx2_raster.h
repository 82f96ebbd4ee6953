// The AVX2 path's rasteriser kernels in intrinsics (see avx2_raster.cpp).
#pragma once

#include "wide/kernels.h"

namespace velmic::avx2 {

void set_up_spans_intrinsics(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s);
void fill_spans_intrinsics(uint8_t* frame, const Spans& s);

}  // namespace velmic::avx2
