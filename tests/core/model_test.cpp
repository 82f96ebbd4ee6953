// The built-in sphere and the camera basis.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "../../tools/model_rules.h"
#include "fake_platform.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::FakePlatform;

// Comparing bit patterns instead of values makes the checks exact and tells -0.0 from +0.0, which
// == treats as equal.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// One expected table row. The six-decimal literals become the nearest float32, so a table entry
// matches only if it is that same float32.
struct Row {
  int index;
  float x, y, z;
};

// Checks each component separately so that a failure names the row and the axis. The index is not
// range-checked, so every Row must name an entry below VERTICES.
void expect_rows(const std::array<PUNKT3D, VERTICES>& table, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    const PUNKT3D& p = table[r.index];
    EXPECT_EQ(bits(p.x), bits(r.x)) << "row " << r.index << " x " << p.x;
    EXPECT_EQ(bits(p.y), bits(r.y)) << "row " << r.index << " y " << p.y;
    EXPECT_EQ(bits(p.z), bits(r.z)) << "row " << r.index << " z " << p.z;
  }
}

// A plain yes or no for a whole row, used where the caller's message names only the table and row.
// A zero of the wrong sign counts as a difference.
bool same_bits(const PUNKT3D& a, const PUNKT3D& b) {
  return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

// Rebuilds all three tables from the rules and compares them with the literals, so neither the
// rules nor the literals can change alone. Faces must agree corner by corner, in the same order.
TEST(Model, LiteralTablesEqualTheGeneratorsOutput) {
  const model_rules::Tables made = model_rules::tables();
  for (int i = 0; i < VERTICES; ++i) {
    EXPECT_TRUE(same_bits(OBIEKT[i], made.obiekt[i])) << "OBIEKT row " << i;
    EXPECT_TRUE(same_bits(WERSOR[i], made.wersor[i])) << "WERSOR row " << i;
  }
  for (int i = 0; i < FACES; ++i) {
    const FACE &f = LACZ_MODEL[i], &g = made.lacz[i];
    EXPECT_TRUE(f.a == g.a && f.b == g.b && f.c == g.c) << "face " << i;
  }
}

TEST(Model, VertexRows) {
  // Vertex 0's x is 0.1545084972 exactly but 0.1545085013 as float32, so
  // six decimals of the float32 give ...509; ring 1's y likewise.
  expect_rows(OBIEKT, {
                          {0, 0.154509f, -0.475528f, 0.0f},
                          {1, 0.141151f, -0.475528f, 0.062844f},
                          {2, 0.0f, -0.5f, 0.0f},
                          {3, 0.103386f, -0.475528f, 0.114822f},
                          {15, 0.141151f, -0.475528f, -0.062844f},
                          {16, 0.293893f, -0.404509f, 0.0f},
                          {61, 0.5f, 0.0f, 0.0f},
                          {121, 0.154509f, 0.475528f, 0.0f},
                          {136, 0.0f, 0.5f, 0.0f},
                      });
}

TEST(Model, NormalRows) {
  expect_rows(WERSOR, {
                          {0, 0.333673f, -0.926990f, -0.019211f},
                          {2, 0.0f, -0.987143f, 0.0f},
                          {16, 0.575570f, -0.793071f, -0.008763f},
                          {136, 0.0f, 0.987143f, 0.0f},
                      });
}

// Within the six-decimal step (and one more millionth for the seven listed
// normals) of a plain double computation.
constexpr double NEAR = 1.5e-6;

// Recomputes each position from its index. The order is not purely ring by ring: one pole sits at
// index 2, inside the first ring, and the other comes last at 136.
TEST(Model, VerticesLieOnTheirRings) {
  const double deg = std::acos(-1.0) / 180;
  for (int i = 0; i < VERTICES; ++i) {
    double lat = 0, lon = 0;
    if (i == 2 || i == 136) {
      lat = i == 2 ? -90 : 90;
    } else if (i < 16) {
      // The pole at index 2 takes a place in this ring, so indices from 3 on step back by one:
      // vertex 3 lies at 24 * 2 = 48 degrees and vertex 15 at 24 * 14 = 336.
      lat = -72, lon = 24 * (i < 2 ? i : i - 1);
    } else {
      // From 16 on, each ring is 15 consecutive vertices, 18 degrees of latitude above the last.
      // Vertex 61 gives 45 / 15 + 1 = 4, so latitude 0 and longitude 0, which is the point (0.5,
      // 0, 0).
      lat = -72 + 18 * ((i - 16) / 15 + 1), lon = 24 * ((i - 16) % 15);
    }
    const PUNKT3D& p = OBIEKT[i];
    EXPECT_NEAR(p.x, 0.5 * std::cos(lat * deg) * std::cos(lon * deg), NEAR) << "vertex " << i;
    EXPECT_NEAR(p.y, 0.5 * std::sin(lat * deg), NEAR) << "vertex " << i;
    EXPECT_NEAR(p.z, 0.5 * std::cos(lat * deg) * std::sin(lon * deg), NEAR) << "vertex " << i;
  }
}

// Accumulates every face's unit normal at its three corners, then divides by the number of faces
// met there. The mean is deliberately left at its own length, as the stored normals are.
TEST(Model, NormalsAreTheMeansOfTheirFacesUnitNormals) {
  std::array<std::array<double, 3>, VERTICES> sum{};
  std::array<int, VERTICES> uses{};
  for (const FACE& f : LACZ_MODEL) {
    const PUNKT3D &a = OBIEKT[f.a], &b = OBIEKT[f.b], &c = OBIEKT[f.c];
    // Widening before the subtraction keeps the differences in double, so float rounding does not
    // eat into the NEAR tolerance.
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::hypot(n[0], n[1], n[2]);
    // Each normal is divided by its length before it is added, so a large face weighs no more than
    // a small one.
    for (int v : {f.a, f.b, f.c}) {
      for (int c = 0; c < 3; ++c) sum[v][c] += n[c] / len;
      ++uses[v];
    }
  }
  for (int i = 0; i < VERTICES; ++i) {
    EXPECT_NEAR(WERSOR[i].x, sum[i][0] / uses[i], NEAR) << "vertex " << i;
    EXPECT_NEAR(WERSOR[i].y, sum[i][1] / uses[i], NEAR) << "vertex " << i;
    EXPECT_NEAR(WERSOR[i].z, sum[i][2] / uses[i], NEAR) << "vertex " << i;
  }
}

TEST(Model, NoNegativeZero) {
  // The poles' normals only come out zero after the six-decimal step (their
  // x is about -1.1e-7); every zero must still be +0.0.
  for (const auto* table : {&OBIEKT, &WERSOR})
    for (int i = 0; i < VERTICES; ++i)
      for (float v : {(*table)[i].x, (*table)[i].y, (*table)[i].z}) {
        // This test is true for -0.0 as well, whose bits are 0x80000000, so the comparison with 0
        // below is what tells the two zeros apart.
        if (v == 0.0f) {
          EXPECT_EQ(bits(v), 0u) << "row " << i << (table == &OBIEKT ? " of OBIEKT" : " of WERSOR");
        }
      }
}

TEST(Model, FaceRows) {
  struct Case {
    int face;
    FACE corners;
  };
  // Corners are compared by position, so the same triangle starting from another corner, such as
  // (1, 2, 0) for face 0, does not match.
  const Case cases[] = {
      {0, {0, 1, 2}},       {1, {1, 3, 2}},       {14, {15, 0, 2}},       // top cap; 14 closes it
      {15, {1, 0, 16}},     {16, {17, 1, 16}},                            // first band
      {43, {0, 15, 30}},    {44, {16, 0, 30}},                            // and its closing pair
      {255, {122, 121, 136}}, {269, {121, 135, 136}},                     // bottom cap
  };
  for (const Case& c : cases) {
    const FACE& f = LACZ_MODEL[c.face];
    EXPECT_TRUE(f.a == c.corners.a && f.b == c.corners.b && f.c == c.corners.c)
        << "face " << c.face << " is (" << f.a << ", " << f.b << ", " << f.c << ")";
  }
}

// Face 0 runs 0 to 1 and face 15 runs 1 to 0, which is the pairing wanted of every edge. A flipped
// face would repeat its neighbours' directions, and a hole would leave edges without a reverse.
TEST(Model, EveryEdgeIsSharedByTwoFacesRunningOppositeWays) {
  // A closed, consistently wound surface: each directed edge once, and its
  // reverse once in another face.
  std::map<std::pair<int, int>, int> edges;
  for (const FACE& f : LACZ_MODEL) {
    ASSERT_TRUE(f.a < VERTICES && f.b < VERTICES && f.c < VERTICES);
    ++edges[{f.a, f.b}];
    ++edges[{f.b, f.c}];
    ++edges[{f.c, f.a}];
  }
  // Three edges go in per face, so this many distinct keys already means no repeats; the loop
  // below names the edge when one fails.
  EXPECT_EQ(edges.size(), 3u * FACES);
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_TRUE(edges.contains({edge.second, edge.first})) << edge.first << "-" << edge.second;
  }
}

// A pole meets the 15 triangles of its cap. A ring vertex meets three triangles in each band it
// borders, so inner rings have 3 + 3 = 6, and end rings have 3 plus two from the cap, 5.
TEST(Model, FacesPerVertex) {
  std::array<int, VERTICES> uses{};
  for (const FACE& f : LACZ_MODEL)
    for (int v : {f.a, f.b, f.c}) ++uses[v];
  for (int i = 0; i < VERTICES; ++i) {
    const bool pole = i == 2 || i == 136;
    // Index 2 also falls in this range, so the expected count must ask for the pole first.
    const bool end_ring = i <= 15 || (i >= 121 && i <= 135);  // rings 0 and 8
    EXPECT_EQ(uses[i], pole ? 15 : end_ring ? 5 : 6) << "vertex " << i;
  }
}

TEST(Model, EveryFaceIsWoundCounterClockwiseFromOutside) {
  for (int i = 0; i < FACES; ++i) {
    const FACE& f = LACZ_MODEL[i];
    const PUNKT3D &a = OBIEKT[f.a], &b = OBIEKT[f.b], &c = OBIEKT[f.c];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    // The dot product of the face normal with the sum of its corners, three times their centroid.
    // As the sphere is centred on the origin, that sum points outward, and only the sign matters.
    // For face 0 it is about +0.015; swapping two corners would negate it.
    const double outward = nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z);
    EXPECT_GT(outward, 0.0) << "face " << i;
  }
}

// The mean of unit vectors in different directions is shorter than 1: the pole's is 0.987143.
// Normals scaled back to length 1 would fail the upper bound.
TEST(Model, NormalLengthsAreTheUnrenormalisedMeans) {
  for (int i = 0; i < VERTICES; ++i) {
    const PUNKT3D& n = WERSOR[i];
    const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    EXPECT_TRUE(length > 0.9666 && length < 0.9872) << "vertex " << i << ": " << length;
  }
}

// Pins the exceptions from both sides: what the rule gives and what the table holds, one millionth
// apart.
TEST(Model, SevenNormalsHoldTheDecimalNearerZero) {
  struct Case {
    int vertex;
    int component;  // 0 x, 1 y, 2 z
    float rule, stored;
  };
  const Case cases[] = {
      {40, 1, -0.572658f, -0.572657f}, {54, 1, -0.299580f, -0.299579f}, {67, 0, -0.782009f, -0.782008f},
      {70, 0, -0.782009f, -0.782008f}, {83, 1, 0.299580f, 0.299579f},   {97, 1, 0.572658f, 0.572657f},
      {102, 0, -0.076093f, -0.076092f},
  };
  const auto rule = model_rules::rule_normals(OBIEKT);
  auto component = [](const PUNKT3D& p, int c) { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(rule[c.vertex][c.component].value), bits(c.rule)) << "vertex " << c.vertex;
    EXPECT_EQ(bits(component(WERSOR[c.vertex], c.component)), bits(c.stored)) << "vertex " << c.vertex;
  }
  // Everywhere else the table is what the rule gives.
  int differ = 0;
  // The seven cases above already differ from the rule, so a total of exactly 7 leaves no room for
  // an eighth.
  for (int i = 0; i < VERTICES; ++i)
    for (int c = 0; c < 3; ++c) differ += bits(component(WERSOR[i], c)) != bits(rule[i][c].value);
  EXPECT_EQ(differ, 7);
}

// Exercises the rounding on its own: the value goes to float32 first and only then to six
// decimals, which can change the last digit. The margin is the distance to the nearest input where
// the result would change.
TEST(Model, SixDecimalsOfTheFloat32) {
  struct Case {
    long double exact;
    int64_t micros;
  };
  const Case cases[] = {
      {0.1545084972L, 154509},     // float32 0.1545085013: over the half
      {-0.1545084972L, -154509},   // and the same below zero
      {0.1545084900L, 154508},     // float32 0.1545084864: under it
      {-1.1e-7L, 0},               // rounds to zero, stored as +0.0
      {0.4000000059604645L, 400000},
  };
  for (const Case& c : cases) {
    const model_rules::Stored s = model_rules::store(c.exact);
    EXPECT_EQ(s.micros, c.micros) << double(c.exact);
    EXPECT_GT(s.margin, 0.0L);
  }
  // The integer micros has no signed zero, so the stored float's sign needs its own check.
  EXPECT_EQ(bits(model_rules::store(-1.1e-7L).value), 0u);

  // 0.5 cos 72 degrees lies this far above the point where it would start
  // to store ...508: the midpoint of 0.1545084864 and 0.1545085013, the
  // float32 values either side of 0.1545085.
  const long double cos72 = 0.5L * std::cos(72 * std::numbers::pi_v<long double> / 180);
  EXPECT_NEAR(double(model_rules::store(cos72).margin), 3.3468e-9, 1e-13);

  // 2^-7 is 7812.5 millionths exactly: a tie the rule cannot settle. Just
  // below it the change starts halfway to the float32 under 2^-7, 2^-32 away.
  EXPECT_THROW(model_rules::store(0.0078125L), std::runtime_error);
  // 2e-9 under the tie, less the 2^-32 (about 2.3e-10) that still rounds up to 2^-7, leaves a
  // margin of about 1.77e-9.
  const model_rules::Stored under = model_rules::store(0.0078125L - 2e-9L);
  EXPECT_EQ(under.micros, 7812);
  EXPECT_NEAR(double(under.margin), 2e-9 - 0x1p-32, 1e-15);
}

// Calls the conversion alone, on a program that has not been started, because startup converts
// too. Each index is multiplied by 8: the last face (121, 135, 136) becomes (968, 1080, 1088).
TEST(Model, ConversionMakesEachReferenceAByteOffset) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  program.PRZELICZPOLACZENIA();
  const FACE &first = program.LACZ[0], &last = program.LACZ[269];
  EXPECT_TRUE(first.a == 0 && first.b == 8 && first.c == 16);
  EXPECT_TRUE(last.a == 968 && last.b == 1080 && last.c == 1088);
}

TEST(Model, StartupConvertsOnceAndBuildsTheCamera) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::B);
  program.startup();
  // A second conversion would scale by 64, turning face 0's second corner from 8 into 64.
  // LACZ_MODEL keeps the plain indices to compare against.
  for (int i = 0; i < FACES; ++i) {
    const FACE &f = program.LACZ[i], &m = LACZ_MODEL[i];
    ASSERT_TRUE(f.a == m.a * 8 && f.b == m.b * 8 && f.c == m.c * 8) << "face " << i;
  }
  // These are the float32 patterns of 0, 1, -2 and the value nearest 0.4. Comparing patterns also
  // rejects a -0.0 in any zero component of the basis.
  const uint32_t zero = 0, one = 0x3F800000, minus_two = 0xC0000000, point_four = 0x3ECCCCCD;
  const Kamera& k = program.kamera;
  const std::pair<float, uint32_t> basis[] = {
      {k.XE, zero}, {k.YE, zero}, {k.ZE, minus_two},   // eye
      {k.VX, zero}, {k.VY, zero}, {k.VZ, one},         // view vector
      {k.UX, point_four}, {k.UY, zero}, {k.UZ, zero},  // horizontal axis
      {k.WX, zero}, {k.WY, point_four}, {k.WZ, zero},  // vertical axis
  };
  for (size_t i = 0; i < std::size(basis); ++i)
    EXPECT_EQ(bits(basis[i].first), basis[i].second) << "basis value " << i;
}

// The constants depend on one another: 160 / 0.4 = 400 and 100 / 0.4 = 250, so changing a
// resolution or an axis length alone would break the scale.
TEST(Model, ProjectionConstants) {
  EXPECT_EQ(bits(Kamera::U), 0x3ECCCCCDu);  // 0.4000000059604645
  EXPECT_EQ(bits(Kamera::W), 0x3ECCCCCDu);
  EXPECT_EQ(Kamera::XRESPOL, 160.0f);
  EXPECT_EQ(Kamera::YRESPOL, 100.0f);
  EXPECT_EQ(Kamera::SX, 400.0f);
  EXPECT_EQ(Kamera::SY, 250.0f);
}

}  // namespace
}  // namespace velmic
