// OBROTYF: turning a point about X, then Y, then Z.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fpu.h"
#include "types.h"

namespace velmic {

struct Kernels;

class Obrotyf {
 public:
  // The sines and cosines of the three angles, once per set of angles
  // rather than once per point: the values are the same either way.
  void set_angles(float katx, float katy, float katz);

  // Turns (X, Y, Z) about X by KATX, runs on into ROTACJAY and ROTACJAZ.
  void ROTACJAX();
  void ROTACJAY();
  void ROTACJAZ();

  float X = 0, Y = 0, Z = 0;  // the point being turned

  // Turns every point as ROTACJAX would, one axis at a time over all of
  // them: each point sees the same operations with the same float32 stores
  // between the axes, while the two factors of an axis stay in registers.
  // X, Y and Z are left alone. With wide kernels, several points at a time
  // go through all three turns in double where that is sure to store the
  // same, and the others the extended way.
  void turn_all(std::span<PUNKT3D> points) const;

  const Kernels* wide = nullptr;  // the path's kernels; none: the plain way

 private:
  // One axis's turn of one point; both old values are read before either
  // new one is stored as float32.
  void about_x(float& y, float& z) const;
  void about_y(float& x, float& z) const;
  void about_z(float& x, float& y) const;

  // The sine and cosine of `angle`, from the angles seen lately when it
  // is one of them (the bits decide).
  void sincos_of(float angle, fpu::ext& s, fpu::ext& c);

  fpu::ext sin_x_ = 0, cos_x_ = 1, sin_y_ = 0, cos_y_ = 1, sin_z_ = 0, cos_z_ = 1;

  // The model's angle and the light's two, newest first: each frame turns
  // the model by a new angle and the light by the same ones as before
  // unless a key moved it.
  struct Recent {
    uint32_t bits;
    fpu::ext s, c;
  };
  std::array<Recent, 3> recent_{};
  int recent_count_ = 0;
  // Any other angle seen (not zero), at the whole degree nearest it, the
  // latest of those there: a degree a frame, the model's angles each have
  // a place of their own. Bits 0: none yet.
  static constexpr float DEGREES_PER_RADIAN = 57.29578f;
  std::array<Recent, 512> by_degree_{};
};

}  // namespace velmic
