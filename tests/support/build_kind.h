// What kind of build the tests run in: some figures (rates, CPU shares,
// speed) mean something only in optimised code run natively, and some tests
// need a backend a build may lack.
#pragma once

#include <string_view>

#include "machine/launch/backends.h"

namespace velmic::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

// The build defines it when its programs and tests run under an emulator
// (qemu-user for the ARM build), which slows every instruction by a factor
// of its own.
#if defined(VELMIC_UNDER_EMULATOR)
inline constexpr bool UNDER_EMULATOR = true;
#else
inline constexpr bool UNDER_EMULATOR = false;
#endif

// Rates, CPU shares and speed are held to their figures only here; every
// build still checks that no rate is ever too high.
#if defined(__OPTIMIZE__)
inline constexpr bool TIMED = !SANITIZED && !UNDER_EMULATOR;
#else
inline constexpr bool TIMED = false;
#endif

// Whether the build has the backend of that name ("window", "terminal").
inline bool built_with(std::string_view backend) {
  for (const Backend* b : backends())
    if (b->name == backend) return true;
  return false;
}

}  // namespace velmic::test
