// The variant a program (or a libretro core) is built as: CMake builds each
// of them twice, with VELMIC_VARIANT set to A or B.
#pragma once

#include "velmic.h"

#ifndef VELMIC_VARIANT
#error "build with VELMIC_VARIANT set to A or B"
#endif
#ifndef VELMIC_VERSION
#error "build with VELMIC_VERSION set to the project's version"
#endif

namespace velmic {

inline constexpr Variant BUILT_VARIANT = Variant::VELMIC_VARIANT;
// The program's name, as its file and its window are called.
inline constexpr const char* BUILT_NAME = BUILT_VARIANT == Variant::A ? "velmic-a" : "velmic-b";

}  // namespace velmic
