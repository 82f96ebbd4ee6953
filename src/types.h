// The shared record types of the renderer.
#pragma once

#include <cstdint>

namespace velmic {

// A model point, direction or normal: x right, y down, z away from the eye.
struct PUNKT3D {
  float x, y, z;
};

// A screen position in pixels, (0, 0) top left. (65535, 65535) marks a point
// on or behind the eye plane.
struct PUNKT2D {
  int32_t x, y;
};
inline constexpr int32_t BEHIND_EYE = 65535;

// One triangle: three vertex references, counter-clockwise seen from outside.
struct FACE {
  uint16_t a, b, c;
};

inline constexpr int SCREEN_W = 320;
inline constexpr int SCREEN_H = 200;
inline constexpr int SCREEN_BYTES = SCREEN_W * SCREEN_H;  // 64,000
inline constexpr int PALETTE_BYTES = 768;

inline constexpr int VERTICES = 137;
inline constexpr int FACES = 270;

}  // namespace velmic
