// OBROTYF: turning a point about X, then Y, then Z.
#pragma once

#include "fpu.h"

namespace velmic {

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

 private:
  fpu::ext sin_x_ = 0, cos_x_ = 1, sin_y_ = 0, cos_y_ = 1, sin_z_ = 0, cos_z_ = 1;
};

}  // namespace velmic
