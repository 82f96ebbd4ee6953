#include "proc/obrotyf.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "wide/kernels.h"

namespace velmic {

using fpu::ext;

// FSINCOS takes about as long as turning ten points, and the model's
// three angles are always equal: an angle with the bits of the one before
// gets its sine and cosine again without asking.
void Obrotyf::set_angles(float katx, float katy, float katz) {
  fpu::sincos(ext(katx), sin_x_, cos_x_);
  if (std::bit_cast<uint32_t>(katy) == std::bit_cast<uint32_t>(katx))
    sin_y_ = sin_x_, cos_y_ = cos_x_;
  else
    fpu::sincos(ext(katy), sin_y_, cos_y_);
  if (std::bit_cast<uint32_t>(katz) == std::bit_cast<uint32_t>(katy))
    sin_z_ = sin_y_, cos_z_ = cos_y_;
  else
    fpu::sincos(ext(katz), sin_z_, cos_z_);
}

inline void Obrotyf::about_x(float& y, float& z) const {
  const ext a = y, b = z;
  y = fpu::store32(a * cos_x_ - b * sin_x_);
  z = fpu::store32(a * sin_x_ + b * cos_x_);
}

inline void Obrotyf::about_y(float& x, float& z) const {
  const ext a = x, b = z;
  x = fpu::store32(a * cos_y_ + b * sin_y_);
  z = fpu::store32(b * cos_y_ - a * sin_y_);
}

inline void Obrotyf::about_z(float& x, float& y) const {
  const ext a = x, b = y;
  x = fpu::store32(a * cos_z_ - b * sin_z_);
  y = fpu::store32(a * sin_z_ + b * cos_z_);
}

void Obrotyf::ROTACJAX() {
  about_x(Y, Z);
  ROTACJAY();
}

void Obrotyf::ROTACJAY() {
  about_y(X, Z);
  ROTACJAZ();
}

void Obrotyf::ROTACJAZ() { about_z(X, Y); }

void Obrotyf::turn_all(std::span<PUNKT3D> points) const {
  if (wide == nullptr) {
    for (PUNKT3D& p : points) about_x(p.y, p.z);
    for (PUNKT3D& p : points) about_y(p.x, p.z);
    for (PUNKT3D& p : points) about_z(p.x, p.y);
    return;
  }
  // The kernel turns (u, v) to (u c - v s, u s + v c); about Y that is
  // (x, z) with the sine negated. The points it is not sure of go the
  // extended way.
  constexpr size_t CHUNK = 256;
  uint16_t unsure[CHUNK];
  for (size_t first = 0; first < points.size(); first += CHUNK) {
    const std::span<PUNKT3D> part = points.subspan(first, std::min(CHUNK, points.size() - first));
    const int n = static_cast<int>(part.size());
    int listed = wide->turn(part.data(), n, &PUNKT3D::y, &PUNKT3D::z, fpu::to_double(cos_x_), fpu::to_double(sin_x_), unsure);
    for (int k = 0; k < listed; ++k) about_x(part[unsure[k]].y, part[unsure[k]].z);
    listed = wide->turn(part.data(), n, &PUNKT3D::x, &PUNKT3D::z, fpu::to_double(cos_y_), -fpu::to_double(sin_y_), unsure);
    for (int k = 0; k < listed; ++k) about_y(part[unsure[k]].x, part[unsure[k]].z);
    listed = wide->turn(part.data(), n, &PUNKT3D::x, &PUNKT3D::y, fpu::to_double(cos_z_), fpu::to_double(sin_z_), unsure);
    for (int k = 0; k < listed; ++k) about_z(part[unsure[k]].x, part[unsure[k]].y);
  }
}

}  // namespace velmic
