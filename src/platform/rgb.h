// The VGA DAC's 6-bit components on an 8-bit display: 0 stays 0, 63 is 255,
// and the levels between are spread evenly (rounded to nearest).
#pragma once

#include <cstdint>

namespace velmic {

constexpr uint8_t dac_to_8bit(uint8_t level) {
  return static_cast<uint8_t>(((level & 0x3F) * 255 + 31) / 63);
}
static_assert(dac_to_8bit(0) == 0 && dac_to_8bit(63) == 255 && dac_to_8bit(32) == 130);

}  // namespace velmic
