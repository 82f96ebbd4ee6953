// The ways the stages with a wide form can run, for tests that hold every
// one of them to the same results.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu.h"
#include "wide/kernels.h"

namespace velmic::test {

// Every path of the build, plain first; a test skips one this processor
// does not run.
inline const std::vector<Path> ALL_PATHS = {Path::Plain, Path::Wide, Path::Avx2, Path::Avx512};
inline const std::vector<Path> WIDE_PATHS = {Path::Wide, Path::Avx2, Path::Avx512};

inline std::string path_test_name(const testing::TestParamInfo<Path>& info) { return name_of(info.param); }

}  // namespace velmic::test
