#include "proc/obrotyf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "wide/kernels.h"

namespace velmic {

using fpu::ext;

// FSINCOS takes about as long as turning ten points (in software, a
// hundred, a microsecond of the page's frame), and the model's three angles
// are always equal: an angle with the bits of the one before gets its sine
// and cosine again without asking. Nor is a new angle new for long: the
// model's go round the same 360 every turn.
void Obrotyf::set_angles(float katx, float katy, float katz) {
  sincos_of(katx, sin_x_, cos_x_);
  if (std::bit_cast<uint32_t>(katy) == std::bit_cast<uint32_t>(katx))
    sin_y_ = sin_x_, cos_y_ = cos_x_;
  else
    sincos_of(katy, sin_y_, cos_y_);
  if (std::bit_cast<uint32_t>(katz) == std::bit_cast<uint32_t>(katy))
    sin_z_ = sin_y_, cos_z_ = cos_y_;
  else
    sincos_of(katz, sin_z_, cos_z_);
}

void Obrotyf::sincos_of(float angle, ext& s, ext& c) {
  const uint32_t bits = std::bit_cast<uint32_t>(angle);
  if ((bits & 0x7FFFFFFF) == 0) return fpu::sincos(ext(angle), s, c);  // the light's Z: no work to keep
  int found = 0;
  while (found < recent_count_ && recent_[found].bits != bits) ++found;
  if (found == recent_count_) {  // new: in place of the oldest
    found = std::min(recent_count_, static_cast<int>(recent_.size()) - 1);
    recent_count_ = found + 1;
    Recent& slot = recent_[found];
    slot.bits = bits;
    Recent* by_degree = nullptr;  // where this angle would have been kept
    if (std::fabs(angle) < 1e6f)
      by_degree = &by_degree_[static_cast<uint32_t>(std::lround(angle * DEGREES_PER_RADIAN)) % by_degree_.size()];
    if (by_degree != nullptr && by_degree->bits == bits) {
      slot.s = by_degree->s, slot.c = by_degree->c;
    } else {
      fpu::sincos(ext(angle), slot.s, slot.c);
      if (by_degree != nullptr) *by_degree = slot;
    }
  }
  std::rotate(recent_.begin(), recent_.begin() + found, recent_.begin() + found + 1);  // to the front
  s = recent_[0].s;
  c = recent_[0].c;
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
  // (x, z) with the sine negated. The points it is not sure of, left as
  // they were, go the extended way.
  const double c[3] = {fpu::to_double(cos_x_), fpu::to_double(cos_y_), fpu::to_double(cos_z_)};
  const double s[3] = {fpu::to_double(sin_x_), -fpu::to_double(sin_y_), fpu::to_double(sin_z_)};
  constexpr size_t CHUNK = 256;
  uint16_t unsure[CHUNK];
  for (size_t first = 0; first < points.size(); first += CHUNK) {
    const std::span<PUNKT3D> part = points.subspan(first, std::min(CHUNK, points.size() - first));
    const int listed = wide->turn_three(part.data(), static_cast<int>(part.size()), c, s, unsure);
    for (int k = 0; k < listed; ++k) {
      PUNKT3D& p = part[unsure[k]];
      about_x(p.y, p.z), about_y(p.x, p.z), about_z(p.x, p.y);
    }
  }
}

}  // namespace velmic
