// Turning, projecting, lighting and culling.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "fake_platform.h"
#include "paths.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::FakePlatform;

// Comparing bit patterns tells -0 from +0 and lets no rounding pass, where == on floats would miss
// the sign of a zero.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// A started program without its main loop, so a test can run single stages and read the tables.
// The platform is declared before v because v is built with a reference to it and must be
// destroyed first.
struct Program {
  FakePlatform platform;
  VelmicProgram v{platform, Variant::A};
  Program() { v.startup(); }
  // Gives all three axes one angle and runs the stages up to projection, in this order. It also
  // places the light from KATLX, KATLY and LZZ, so a test sets those before the call.
  void stages_at(float angle) {
    v.KATX = v.KATY = v.KATZ = angle;
    v.OBIEKTTRANSFER();
    v.OBROTY();
    v.OBSERWATOR();
  }
  // Call after stages_at, which would overwrite LX, LY and LZ.
  void light_at(float x, float y, float z) {
    v.LX = x;
    v.LY = y;
    v.LZ = z;
  }
};

TEST(Transform, AngleZeroKeepsTheModelBitForBit) {
  Program p;
  p.stages_at(0.0f);
  EXPECT_EQ(std::memcmp(&p.v.TABLICAPUNKTOW3D, &OBIEKT, sizeof OBIEKT), 0);
  EXPECT_EQ(std::memcmp(&p.v.TABLICAWERSOROW, &WERSOR, sizeof WERSOR), 0);
}

TEST(Transform, ProjectionOfTellingVertices) {
  Program p;
  p.stages_at(0.0f);
  struct Case {
    int vertex, x, y;
  };
  // The poles' exact y are 37.5 and 162.5: each goes to its even neighbour.
  for (const Case c : {Case{2, 160, 38}, Case{136, 160, 162}, Case{0, 191, 41}, Case{61, 260, 100}}) {
    // Rounding halves up would give 163 for the lower pole and truncation 37 for the upper, so the
    // two poles together pin the rounding mode.
    EXPECT_EQ(p.v.TABLICAPUNKTOW2D[c.vertex].x, c.x) << c.vertex;
    EXPECT_EQ(p.v.TABLICAPUNKTOW2D[c.vertex].y, c.y) << c.vertex;
  }
}

TEST(Transform, TurnsAboutXThenYThenZ) {
  Obrotyf r;
  // The float nearest pi/2 is about 4.4e-8 too large, so its cosine is not quite 0 and the results
  // below can only be near their values.
  const float quarter = static_cast<float>(M_PI / 2);
  r.set_angles(quarter, quarter, quarter);
  // Traced: the turn about X leaves (0.5, 0, 0) alone, the one about Y takes it to (0, 0, -0.5),
  // and the one about Z leaves that alone.
  r.X = 0.5f;
  r.Y = 0.0f;
  r.Z = 0.0f;
  r.ROTACJAX();
  EXPECT_NEAR(r.X, 0.0f, 1e-6);
  EXPECT_NEAR(r.Y, 0.0f, 1e-6);
  EXPECT_NEAR(r.Z, -0.5f, 1e-6);  // the other order would give +0.5
}

TEST(Transform, EveryVertexStaysOnScreenForAWholeTurn) {
  Program p;
  float angle = 0.0f;
  for (int frame = 1; frame <= 362; ++frame) {
    p.stages_at(angle);
    for (const PUNKT2D& s : p.v.TABLICAPUNKTOW2D) {
      // The bounds lie 103 columns and 65 rows either side of the projection's centre, (160, 100).
      ASSERT_TRUE(s.x >= 57 && s.x <= 263 && s.y >= 35 && s.y <= 165) << frame << ": " << s.x << "," << s.y;
    }
    p.v.advance_angle();
    // The next angle is read back from the program, so it gathers the same rounding errors as in a
    // real run; frame times a step would not.
    angle = p.v.KATX;
  }
}

TEST(Transform, AnglesDoNotCarryOverBetweenFrames) {
  Program fresh, used;
  // If a frame turned the previous frame's points instead of the model's, the 1.234 would still
  // show after the second call.
  used.stages_at(1.234f);
  used.stages_at(0.5f);
  fresh.stages_at(0.5f);
  EXPECT_EQ(std::memcmp(&fresh.v.TABLICAPUNKTOW3D, &used.v.TABLICAPUNKTOW3D, sizeof OBIEKT), 0);
  EXPECT_EQ(std::memcmp(&fresh.v.TABLICAWERSOROW, &used.v.TABLICAWERSOROW, sizeof WERSOR), 0);
  EXPECT_EQ(std::memcmp(&fresh.v.TABLICAPUNKTOW2D, &used.v.TABLICAPUNKTOW2D, sizeof fresh.v.TABLICAPUNKTOW2D), 0);
  EXPECT_EQ(bits(used.v.KATX), bits(0.5f));  // the light borrowed the angles and gave them back
}

TEST(Transform, LightPlacementAndProjection) {
  struct Case {
    float katlx, katly, lzz;
    int32_t x, y;
  };
  const float quarter = static_cast<float>(M_PI / 2);
  // At z = 0 one unit spans 200 columns, so x = -1 lands on 160 - 200 = -40: off the screen, yet a
  // real position because it is in front of the eye.
  const Case cases[] = {
      {0, 0, -1.0f, 160, 100},               // between the sphere and the eye
      {0, quarter, -1.0f, -40, 100},         // swung to (-1, 0, 0)
      {0, 0, -2.0f, BEHIND_EYE, BEHIND_EYE},  // on the eye plane
      {0, 0, -3.0f, BEHIND_EYE, BEHIND_EYE},  // behind the eye
  };
  for (const Case& c : cases) {
    Program p;
    p.v.KATLX = c.katlx;
    p.v.KATLY = c.katly;
    p.v.LZZ = c.lzz;
    // The object's 0.3 must not reach the light: the expected positions follow from KATLX, KATLY
    // and LZZ alone.
    p.stages_at(0.3f);
    // Marked only now, after the stages have run, so that just the CAMERA call below can change
    // the marks.
    p.v.kamera.XX = 1234;
    p.v.kamera.YY = 5678;
    PUNKT2D s{};
    p.v.kamera.CAMERA(PUNKT3D{p.v.LX, p.v.LY, p.v.LZ}, s);
    EXPECT_EQ(s.x, c.x) << c.lzz << " " << c.katly;
    EXPECT_EQ(s.y, c.y) << c.lzz << " " << c.katly;
    if (c.x == BEHIND_EYE) {  // an invisible point leaves the last position alone
      EXPECT_EQ(p.v.kamera.XX, 1234);
      EXPECT_EQ(p.v.kamera.YY, 5678);
    }
    EXPECT_EQ(bits(p.v.KATX), bits(0.3f));
  }
}

TEST(Camera, NotANumberAndHugeValues) {
  Kamera k;
  k.LICZWEKTORY(Kamera::PUNKTYKAMERY);
  PUNKT2D s{};
  k.CAMERA(PUNKT3D{0, 0, std::nanf("")}, s);
  EXPECT_EQ(s.x, BEHIND_EYE);  // no depth at all
  k.CAMERA(PUNKT3D{1e30f, -1e30f, 0.0f}, s);
  // Both signs give INT32_MIN, the x87's integer for anything out of range; a saturating
  // conversion would give INT32_MAX for x.
  EXPECT_EQ(s.x, INT32_MIN);
  EXPECT_EQ(s.y, INT32_MIN);
  // The light is projected onto its own storage.
  PUNKT3D light{0.0f, 0.0f, -1.0f};
  PUNKT2D out{};
  k.CAMERA(light, out);
  EXPECT_EQ(out.x, 160);
  EXPECT_EQ(out.y, 100);
}

TEST(Lighting, IntensityFromTheCosine) {
  struct Case {
    float sx, sy, sz, nx, ny, nz;
    fpu::ext expected;
  };
  // The result is 255 times the cosine between S and N, lengths divided out. First case: the dot
  // product is 3 * 0.97 and so is the product of the lengths, giving 1 and 255.
  const Case cases[] = {
      {0, 0, -3, 0, 0, -0.97f, 255},   // straight at the light, any lengths
      {5, 0, 0, 0.2f, 0, 0, 255},
      {1, 0, 0, 0, 1, 0, 0},           // at right angles
  };
  for (const Case& c : cases) {
    Light l;
    l.SXP = c.sx, l.SYP = c.sy, l.SZP = c.sz, l.NXP = c.nx, l.NYP = c.ny, l.NZP = c.nz;
    EXPECT_EQ(l.LICZKOLOR(), c.expected);
  }
}

TEST(Lighting, FirstFrameColours) {
  Program p;
  p.stages_at(0.0f);
  p.v.KOLORY();
  const auto& k = p.v.TABLICAKOLOROW;
  EXPECT_EQ(std::max_element(k.begin(), k.end()) - k.begin(), 72);
  EXPECT_EQ(k[72], 249);
  EXPECT_EQ(std::count(k.begin(), k.end(), 0), 108);
  for (int32_t c : k) EXPECT_TRUE(c >= 0 && c <= 255);
}

TEST(Lighting, LightOnAVertexOrFacingAwayGivesZero) {
  Program p;
  p.stages_at(0.0f);
  // A copy of the turned vertex, so the light's offset from it is exactly 0 on every axis and the
  // cosine has no value; the colour must still come out as 0.
  const PUNKT3D v0 = p.v.TABLICAPUNKTOW3D[0];
  p.light_at(v0.x, v0.y, v0.z);  // 0/0
  p.v.KOLORY();
  EXPECT_EQ(p.v.TABLICAKOLOROW[0], 0);
  p.light_at(0, 0, 5);  // behind the sphere: the front vertices face away
  p.v.KOLORY();
  // Vertex 72 is the brightest in the first frame, so a 0 here comes from the light's new place: a
  // negative cosine is held at 0.
  EXPECT_EQ(p.v.TABLICAKOLOROW[72], 0);
}

TEST(Culling, FirstFrameShowsNinetyFaces) {
  Program p;
  p.stages_at(0.0f);
  p.v.WIDOCZNOSC();
  EXPECT_EQ(p.v.ILEWIDAC, 90);
  // Strictly ascending means table order with no face listed twice.
  for (int k = 1; k < p.v.ILEWIDAC; ++k) EXPECT_LT(p.v.TABLICAWIDOCZNOSCI[k - 1], p.v.TABLICAWIDOCZNOSCI[k]);
}

TEST(Culling, SixteenBitScreenTest) {
  struct Case {
    PUNKT2D a, b, c;
    bool visible;
  };
  // A face is kept when (b-a).x * (c-a).y - (b-a).y * (c-a).x <= 0, each difference cut to signed
  // 16 bits. First case: 0 - 10 * 10 = -100, kept. With 40000 the sum is -10 * -25536 = 255360,
  // hidden, though full width would give -400000 and keep it.
  const Case cases[] = {
      {{0, 0}, {0, 10}, {10, 0}, true},        // counter-clockwise on screen
      {{0, 0}, {10, 0}, {0, 10}, false},       // clockwise
      {{0, 0}, {5, 5}, {10, 10}, true},        // collinear: zero area is kept
      {{7, 7}, {7, 7}, {7, 7}, true},          // coincident
      {{0, 0}, {65536, 0}, {0, 10}, true},     // a difference of 65536 counts as 0
      {{0, 0}, {0, 10}, {40000, 0}, false},    // 40000 counts as -25536
      {{BEHIND_EYE, BEHIND_EYE}, {0, 10}, {10, 0}, true},
  };
  for (const Case& c : cases) {
    // A new program for each case, because WIDOCZNOSC appends to the list and does not restart
    // ILEWIDAC.
    Program p;
    p.v.TABLICAPUNKTOW2D.fill(PUNKT2D{0, 0});
    p.v.TABLICAPUNKTOW2D[0] = c.a;
    p.v.TABLICAPUNKTOW2D[1] = c.b;
    p.v.TABLICAPUNKTOW2D[2] = c.c;
    // Corners are byte offsets into the 8-byte screen points, hence 0, 8, 16. With all faces alike
    // the count must be FACES or 0, whatever a face's place in the table.
    p.v.LACZ.fill(FACE{0, 8, 16});  // every face on vertices 0, 1, 2
    p.v.WIDOCZNOSC();
    EXPECT_EQ(p.v.ILEWIDAC, c.visible ? FACES : 0) << c.b.x << "," << c.c.x;
  }
}

// Every path's culling against the plain loop: screen positions of the
// sphere's kind, over 16 bits and any at all, on the model's faces and on
// faces of any corners, appended to a list already begun.
TEST(Culling, EveryPathListsWhatThePlainLoopLists) {
  std::mt19937 rng(41);
  const int32_t ranges[] = {200, 40000, INT32_MAX};
  // Range, faces and list start vary with periods 3, 2 and 5, so every 30 rounds meet each
  // combination once.
  for (int round = 0; round < 300; ++round) {
    const int32_t range = ranges[round % 3];
    std::uniform_int_distribution<int32_t> coordinate(-range, range);
    std::array<PUNKT2D, VERTICES> screen;
    for (PUNKT2D& s : screen) s = rng() % 8 == 0 ? PUNKT2D{BEHIND_EYE, BEHIND_EYE} : PUNKT2D{coordinate(rng), coordinate(rng)};
    Program plain;
    if (round % 2 == 1)
      for (FACE& f : plain.v.LACZ)
        f = {static_cast<uint16_t>(rng() % VERTICES * 8), static_cast<uint16_t>(rng() % VERTICES * 8),
             static_cast<uint16_t>(rng() % VERTICES * 8)};
    const uint16_t begun = static_cast<uint16_t>(round % 5);  // entries already listed
    // Marks that must survive: the comparison below starts at entry 0, so a path that overwrites
    // them fails.
    for (uint16_t k = 0; k < begun; ++k) plain.v.TABLICAWIDOCZNOSCI[k] = static_cast<uint16_t>(1000 + k);
    plain.v.ILEWIDAC = begun;
    plain.v.TABLICAPUNKTOW2D = screen;
    plain.v.use(Path::Plain);
    plain.v.WIDOCZNOSC();
    for (Path path : test::ALL_PATHS) {
      if (path == Path::Plain || !runs_here(path)) continue;
      Program fast;
      // Copied, since in odd rounds the plain program holds random faces that a new one lacks.
      fast.v.LACZ = plain.v.LACZ;
      for (uint16_t k = 0; k < begun; ++k) fast.v.TABLICAWIDOCZNOSCI[k] = static_cast<uint16_t>(1000 + k);
      fast.v.ILEWIDAC = begun;
      fast.v.TABLICAPUNKTOW2D = screen;
      fast.v.use(path);
      fast.v.WIDOCZNOSC();
      // The counts must agree first, as they bound the comparison that follows; entries past the
      // count are not compared.
      ASSERT_EQ(fast.v.ILEWIDAC, plain.v.ILEWIDAC) << name_of(path) << ", round " << round;
      ASSERT_TRUE(std::equal(plain.v.TABLICAWIDOCZNOSCI.begin(), plain.v.TABLICAWIDOCZNOSCI.begin() + plain.v.ILEWIDAC,
                             fast.v.TABLICAWIDOCZNOSCI.begin()))
          << name_of(path) << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace velmic
