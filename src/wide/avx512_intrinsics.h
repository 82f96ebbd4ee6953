// The AVX-512 intrinsics, for the files built with the AVX-512 path's flags.
#pragma once

// GCC 12's AVX-512 header gives its unmasked intrinsics an undefined merge
// operand, which -W(maybe-)uninitialized takes for a read of it.
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang, which builds the fuzz targets, has no such warning
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
