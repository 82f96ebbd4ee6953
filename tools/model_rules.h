// How the sphere's tables are made. make_model writes them out as literal
// data (src/model_data.inc); the tests rebuild them here and compare.
//
// Every stored value goes through the same three steps: the exact value to
// the nearest float32, that float32 to the nearest multiple of 0.000001, and
// that decimal to the nearest float32 (zero as +0.0). The decimal step works
// on the float32's exact binary value, so 0.1545084972 (0.5 cos 72 degrees)
// becomes float32 0.1545085013 and then 0.154509.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "types.h"

namespace velmic::model_rules {

using real = long double;  // 64-bit significand: better than double
static_assert(std::numeric_limits<real>::digits >= 64);

inline constexpr int RINGS = 9;
inline constexpr int RING_VERTICES = 15;
inline constexpr uint16_t TOP_POLE = 2;       // (0, -0.5, 0), among ring 0
inline constexpr uint16_t BOTTOM_POLE = 136;  // (0, 0.5, 0)

// Index of the vertex of ring k (0..8) at longitude j; j = 15 closes the ring.
constexpr uint16_t R(int k, int j) {
  j %= RING_VERTICES;
  if (k == 0) return static_cast<uint16_t>(j < 2 ? j : j + 1);  // skips the pole at 2
  return static_cast<uint16_t>(16 + RING_VERTICES * (k - 1) + j);
}

// One value through the three steps, and how far it was from storing
// differently.
struct Stored {
  float value;     // what the table holds
  int64_t micros;  // value in millionths
  real margin;     // distance from the exact value to the nearest exact value
                   // that would store another decimal
};

// The six-decimal text of a count of millionths, as the nearest float32.
inline float decimal_to_float(int64_t micros) {
  if (micros == 0) return 0.0f;
  const uint64_t mag = static_cast<uint64_t>(micros < 0 ? -micros : micros);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%06llu", micros < 0 ? "-" : "",
                static_cast<unsigned long long>(mag / 1000000),
                static_cast<unsigned long long>(mag % 1000000));
  return std::strtof(text, nullptr);  // correctly rounded
}

// A float32 in millionths. Exact: 24 significant bits times 10^6 < 2^20.
inline real in_micros(float f) { return real(f) * 1000000.0L; }

// How far exact is from where the stored decimal changes near the
// half-millionth h (in millionths): halfway between the float32 values
// either side of h. A float32 that is h itself (h = 7812.5 is 2^-7) would
// be a tie, which store() refuses, so then the change starts at the
// midpoints around it.
inline real distance_to_switch(real exact, real h) {
  float below = static_cast<float>(h / 1000000.0L);
  if (in_micros(below) > h) below = std::nextafterf(below, -INFINITY);
  const float above = std::nextafterf(below, INFINITY);
  real distance = std::fabs(exact - (real(below) + real(above)) / 2);
  if (in_micros(below) == h) {
    const float under = std::nextafterf(below, -INFINITY);
    distance = std::fmin(distance, std::fabs(exact - (real(under) + real(below)) / 2));
  }
  return distance;
}

inline Stored store(real exact) {
  Stored s{};
  const float f = static_cast<float>(exact);  // step 1
  const real scaled = in_micros(f);           // step 2
  const real below = std::floor(scaled);
  if (scaled - below == 0.5L) throw std::runtime_error("tie in the six-decimal step");
  s.micros = static_cast<int64_t>(scaled - below < 0.5L ? below : below + 1);
  s.value = decimal_to_float(s.micros);  // step 3
  s.margin = std::fmin(distance_to_switch(exact, real(s.micros) - 0.5L),
                       distance_to_switch(exact, real(s.micros) + 0.5L));
  return s;
}

struct Vec {
  real x, y, z;
};

// The exact position of vertex R(k, j), before storing.
inline Vec ring_point(int k, int j) {
  const real to_rad = std::numbers::pi_v<real> / 180;
  const real lat = real(-72 + 18 * k) * to_rad;
  const real lon = real(24 * j) * to_rad;
  return {0.5L * std::cos(lat) * std::cos(lon), 0.5L * std::sin(lat), 0.5L * std::cos(lat) * std::sin(lon)};
}

// Every exact vertex, in table order.
inline std::array<Vec, VERTICES> exact_vertices() {
  std::array<Vec, VERTICES> v{};
  for (int k = 0; k < RINGS; ++k)
    for (int j = 0; j < RING_VERTICES; ++j) v[R(k, j)] = ring_point(k, j);
  v[TOP_POLE] = {0, -0.5L, 0};
  v[BOTTOM_POLE] = {0, 0.5L, 0};
  return v;
}

using StoredRow = std::array<Stored, 3>;

inline StoredRow store(const Vec& v) { return {store(v.x), store(v.y), store(v.z)}; }

inline PUNKT3D values(const StoredRow& r) { return {r[0].value, r[1].value, r[2].value}; }

inline std::array<StoredRow, VERTICES> stored_vertices() {
  std::array<StoredRow, VERTICES> rows{};
  const auto exact = exact_vertices();
  for (int i = 0; i < VERTICES; ++i) rows[i] = store(exact[i]);
  return rows;
}

// The faces: the cap around the top pole, eight bands of two faces per
// longitude, the cap around the bottom pole; counter-clockwise from outside.
inline std::array<FACE, FACES> faces() {
  std::array<FACE, FACES> f{};
  for (int j = 0; j < RING_VERTICES; ++j) f[j] = {R(0, j), R(0, j + 1), TOP_POLE};
  for (int k = 0; k < RINGS - 1; ++k)
    for (int j = 0; j < RING_VERTICES; ++j) {
      f[15 + 30 * k + 2 * j] = {R(k, j + 1), R(k, j), R(k + 1, j)};
      f[16 + 30 * k + 2 * j] = {R(k + 1, j + 1), R(k, j + 1), R(k + 1, j)};
    }
  for (int j = 0; j < RING_VERTICES; ++j) f[255 + j] = {R(8, j + 1), R(8, j), BOTTOM_POLE};
  return f;
}

// Each vertex's normal before storing: the mean of the unit normals of the
// faces that use it, from the stored coordinates, not renormalised.
inline std::array<Vec, VERTICES> mean_normals(const std::array<PUNKT3D, VERTICES>& points,
                                              const std::array<FACE, FACES>& lacz) {
  std::array<Vec, VERTICES> sum{};
  std::array<int, VERTICES> uses{};
  for (const FACE& f : lacz) {
    const PUNKT3D &a = points[f.a], &b = points[f.b], &c = points[f.c];
    const Vec u{real(b.x) - a.x, real(b.y) - a.y, real(b.z) - a.z};
    const Vec w{real(c.x) - a.x, real(c.y) - a.y, real(c.z) - a.z};
    const Vec n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const real len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (uint16_t v : {f.a, f.b, f.c}) {
      sum[v].x += n.x / len;
      sum[v].y += n.y / len;
      sum[v].z += n.z / len;
      ++uses[v];
    }
  }
  for (int i = 0; i < VERTICES; ++i) sum[i] = {sum[i].x / uses[i], sum[i].y / uses[i], sum[i].z / uses[i]};
  return sum;
}

inline std::array<StoredRow, VERTICES> rule_normals(const std::array<PUNKT3D, VERTICES>& points) {
  std::array<StoredRow, VERTICES> rows{};
  const auto mean = mean_normals(points, faces());
  for (int i = 0; i < VERTICES; ++i) rows[i] = store(mean[i]);
  return rows;
}

// Seven normal components hold the six-decimal neighbour nearer zero
// instead of what the rule gives.
struct NearZeroNeighbour {
  int vertex;
  int component;     // 0 x, 1 y, 2 z
  int64_t rule;      // millionths the rule gives
  int64_t stored;    // millionths the table holds
};
inline constexpr std::array<NearZeroNeighbour, 7> NEAR_ZERO_NEIGHBOURS{{
    {40, 1, -572658, -572657},
    {54, 1, -299580, -299579},
    {67, 0, -782009, -782008},
    {70, 0, -782009, -782008},
    {83, 1, 299580, 299579},
    {97, 1, 572658, 572657},
    {102, 0, -76093, -76092},
}};

inline std::array<StoredRow, VERTICES> stored_normals(const std::array<PUNKT3D, VERTICES>& points) {
  auto rows = rule_normals(points);
  for (const NearZeroNeighbour& e : NEAR_ZERO_NEIGHBOURS) {
    Stored& s = rows[e.vertex][e.component];
    if (s.micros != e.rule) throw std::runtime_error("a listed normal is not what the rule gives");
    s.micros = e.stored;
    s.value = decimal_to_float(e.stored);
  }
  return rows;
}

// The three tables as the program carries them.
struct Tables {
  std::array<PUNKT3D, VERTICES> obiekt;
  std::array<FACE, FACES> lacz;
  std::array<PUNKT3D, VERTICES> wersor;
};

inline Tables tables() {
  Tables t{};
  const auto points = stored_vertices();
  for (int i = 0; i < VERTICES; ++i) t.obiekt[i] = values(points[i]);
  t.lacz = faces();
  const auto normals = stored_normals(t.obiekt);
  for (int i = 0; i < VERTICES; ++i) t.wersor[i] = values(normals[i]);
  return t;
}

}  // namespace velmic::model_rules
