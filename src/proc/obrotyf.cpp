#include "proc/obrotyf.h"

namespace velmic {

using fpu::ext;

void Obrotyf::set_angles(float katx, float katy, float katz) {
  fpu::sincos(ext(katx), sin_x_, cos_x_);
  fpu::sincos(ext(katy), sin_y_, cos_y_);
  fpu::sincos(ext(katz), sin_z_, cos_z_);
}

// Each turn reads both old values before it stores the new ones as float32.
void Obrotyf::ROTACJAX() {
  const ext y = Y, z = Z;
  Y = fpu::store32(y * cos_x_ - z * sin_x_);
  Z = fpu::store32(y * sin_x_ + z * cos_x_);
  ROTACJAY();
}

void Obrotyf::ROTACJAY() {
  const ext x = X, z = Z;
  X = fpu::store32(x * cos_y_ + z * sin_y_);
  Z = fpu::store32(z * cos_y_ - x * sin_y_);
  ROTACJAZ();
}

void Obrotyf::ROTACJAZ() {
  const ext x = X, y = Y;
  X = fpu::store32(x * cos_z_ - y * sin_z_);
  Y = fpu::store32(x * sin_z_ + y * cos_z_);
}

void Obrotyf::turn_all(std::span<PUNKT3D> points) const {
  for (PUNKT3D& p : points) {  // about X
    const ext y = p.y, z = p.z;
    p.y = fpu::store32(y * cos_x_ - z * sin_x_);
    p.z = fpu::store32(y * sin_x_ + z * cos_x_);
  }
  for (PUNKT3D& p : points) {  // about Y
    const ext x = p.x, z = p.z;
    p.x = fpu::store32(x * cos_y_ + z * sin_y_);
    p.z = fpu::store32(z * cos_y_ - x * sin_y_);
  }
  for (PUNKT3D& p : points) {  // about Z
    const ext x = p.x, y = p.y;
    p.x = fpu::store32(x * cos_z_ - y * sin_z_);
    p.y = fpu::store32(x * sin_z_ + y * cos_z_);
  }
}

}  // namespace velmic
