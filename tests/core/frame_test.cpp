// The drawing pass and the light's marker, on whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fake_platform.h"
#include "paths.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::FakePlatform;

struct Program {
  FakePlatform platform;
  VelmicProgram v{platform, Variant::B};
  Program() { v.startup(); }
  int count(uint8_t colour) const {
    return static_cast<int>(std::count(platform.screen.begin(), platform.screen.end(), colour));
  }
};

TEST(Frame, TheMarkerStartsAtTheCentre) {
  Program p;
  p.v.MAIN();
  EXPECT_EQ(p.platform.screen[100 * 320 + 160], 255);
  EXPECT_EQ(p.count(255), 1);
}

TEST(Frame, NoMarkerWhenTheLightIsNotOnTheScreen) {
  struct Case {
    float katlx, katly, lzz;
  };
  const float quarter = static_cast<float>(M_PI / 2);
  const Case cases[] = {
      {0, 0, -2.0f},       // on the eye plane
      {0, 0, -2.5f},       // behind the eye
      {0, quarter, -1.0f},  // projects to (-40, 100)
      {quarter, 0, -1.0f},  // straight up, far above the top row
      {0, -0.6f, -1.5f},    // right of column 319
  };
  for (const Case& c : cases) {
    Program p;
    p.v.KATLX = c.katlx;
    p.v.KATLY = c.katly;
    p.v.LZZ = c.lzz;
    p.v.MAIN();
    EXPECT_EQ(p.count(255), 0) << c.katlx << " " << c.katly << " " << c.lzz;
  }
}

TEST(Frame, MarkerDrawnOnTopOfTheSphereWhenTheLightIsBehindIt) {
  Program p;
  p.v.LZZ = 1.0f;  // at (0, 0, 1): behind the sphere, seen through it
  p.v.MAIN();
  EXPECT_EQ(p.platform.screen[100 * 320 + 160], 255);
  EXPECT_EQ(p.v.kamera.XX, 160);
  EXPECT_EQ(p.v.kamera.YY, 100);
}

TEST(Frame, CountsBackToZeroEveryFrame) {
  Program p;
  const uint8_t keys[] = {0x4B, 0x48, 0x4E, 0x4A, 0x4D, 0x50};
  for (int frame = 0; frame < 400; ++frame) {
    if (frame % 3 == 0) p.platform.keys.push(keys[frame % 6]);
    ASSERT_TRUE(p.v.MAIN());
    ASSERT_EQ(p.v.ILEWIDAC, 0) << frame;
  }
}

TEST(Frame, NoVisibleFaceStillPresentsTheMarker) {
  Program p;
  p.v.OBIEKTTRANSFER();
  p.v.clear();
  p.v.ILEWIDAC = 0;
  p.v.OBROTY();
  p.v.SORTOWANIE();
  EXPECT_EQ(p.count(0), 64000 - 1);
  EXPECT_EQ(p.count(255), 1);
}

TEST(Frame, OneVisibleFaceIsDrawnWithoutSorting) {
  Program p;
  p.v.clear();
  p.v.OBIEKTTRANSFER();
  p.v.OBROTY();
  p.v.OBSERWATOR();
  p.v.KOLORY();
  p.v.WIDOCZNOSC();
  const uint16_t face = p.v.TABLICAWIDOCZNOSCI[p.v.ILEWIDAC / 2];
  p.v.TABLICAWIDOCZNOSCI[0] = face;
  p.v.ILEWIDAC = 1;
  p.v.SORTOWANIE();
  EXPECT_EQ(p.v.ILEWIDAC, 0);
  // The face's own pixels: everything else keeps the clear colour.
  Gouraud alone(p.v.BUFOR);
  p.v.BUFOR.fill(0);
  const FACE& f = p.v.LACZ[face];
  const int a = f.a / 8, b = f.b / 8, c = f.c / 8;
  alone.X1 = p.v.TABLICAPUNKTOW2D[a].x, alone.Y1 = p.v.TABLICAPUNKTOW2D[a].y, alone.K1 = p.v.TABLICAKOLOROW[a];
  alone.X2 = p.v.TABLICAPUNKTOW2D[b].x, alone.Y2 = p.v.TABLICAPUNKTOW2D[b].y, alone.K2 = p.v.TABLICAKOLOROW[b];
  alone.X3 = p.v.TABLICAPUNKTOW2D[c].x, alone.Y3 = p.v.TABLICAPUNKTOW2D[c].y, alone.K3 = p.v.TABLICAKOLOROW[c];
  alone.GOURAUDSHADE();
  p.v.BUFOR[100 * 320 + 160] = 255;
  EXPECT_EQ(p.platform.screen, p.v.BUFOR);
  EXPECT_GT(64000 - p.count(0), 1);
}

// The clear clears only the rows the frame before wrote, and the copy takes
// only the rows that changed: every frame must be the one a clear and a copy
// of the whole screen give, with the marker steered above, below, beside and
// off the sphere and the screen.
class WrittenRows : public testing::TestWithParam<Path> {};

INSTANTIATE_TEST_SUITE_P(Paths, WrittenRows, testing::ValuesIn(test::ALL_PATHS), test::path_test_name);

TEST_P(WrittenRows, FramesAreTheWholeClearsFrames) {
  if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  Program rows, whole;
  rows.platform.keeps_rows = true;
  rows.v.use(GetParam());
  whole.v.use(GetParam());
  // Up 60 degrees, down 120, up 60 again, then left and right, with the
  // light pushed nearer and farther on the way.
  std::vector<uint8_t> keys;
  for (auto [key, times] : {std::pair{0x48, 60}, {0x50, 120}, {0x48, 60}, {0x4B, 90}, {0x4E, 60}, {0x4D, 180},
                            {0x4A, 120}})
    keys.insert(keys.end(), times, static_cast<uint8_t>(key));
  for (size_t frame = 0; frame < keys.size(); ++frame) {
    rows.platform.keys.push(keys[frame]);
    whole.platform.keys.push(keys[frame]);
    whole.v.wrote_anywhere();
    ASSERT_TRUE(rows.v.MAIN());
    ASSERT_TRUE(whole.v.MAIN());
    ASSERT_EQ(rows.platform.screen, whole.platform.screen) << "frame " << frame;
  }
}

// A drawing pass of one face with corners anywhere, and the marker: no
// byte outside the rows they leave in `written` is written, so the clear
// after them leaves the whole screen in the clear colour.
TEST_P(WrittenRows, EveryWrittenRowIsCleared) {
  if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  struct Case {
    PUNKT2D a, b, c;
  };
  const Case cases[] = {
      {{10, 5}, {300, 20}, {150, 190}},          // on screen
      {{0, 0}, {318, 0}, {160, 199}},            // the top and bottom rows
      {{10, 150}, {300, 170}, {150, 400}},       // through the bottom
      {{10, -90}, {300, 20}, {150, 60}},         // through the top
      {{10, 65530}, {300, 65540}, {150, 65600}},  // rows that wrap to the screen's
      {{-70000, 30}, {90000, 50}, {150, 120}},   // columns far outside
      {{160, 100}, {170, 120}, {BEHIND_EYE, BEHIND_EYE}},
  };
  for (const Case& c : cases) {
    Program p;
    p.v.use(GetParam());
    p.v.MAIN();
    p.v.clear();
    const FACE& face = p.v.LACZ[0];
    p.v.TABLICAPUNKTOW2D[face.a / 8] = c.a;
    p.v.TABLICAPUNKTOW2D[face.b / 8] = c.b;
    p.v.TABLICAPUNKTOW2D[face.c / 8] = c.c;
    p.v.TABLICAKOLOROW[face.a / 8] = 10, p.v.TABLICAKOLOROW[face.b / 8] = 100, p.v.TABLICAKOLOROW[face.c / 8] = 200;
    p.v.qsort.ZBUFFOR[0] = ZREKORD{1.0f, 0};
    p.v.ILEWIDAC = 1;
    p.v.PRZYGOTUJRYSOWANIE();
    p.v.OBROTY();  // the light placed afresh for its marker
    p.v.mark_light();
    const auto& pixels = p.v.BUFOR;
    const int written = static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_GT(written, 1) << c.a.y << " " << c.b.y << " " << c.c.y;  // the case draws
    for (int row = 0; row < SCREEN_H; ++row) {
      if (row >= p.v.written.y0 && row < p.v.written.y1) continue;
      const auto first = pixels.begin() + row * SCREEN_W;
      EXPECT_TRUE(std::all_of(first, first + SCREEN_W, [](uint8_t b) { return b == 0; }))
          << "row " << row << " of " << c.a.y << " " << c.b.y << " " << c.c.y;
    }
    p.v.clear();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
  }
}

// A buffer written outside the frame's stages, once said so, is cleared
// and copied whole: the next frame is that of a program never written on.
TEST(WrittenRowsScribble, AFrameAfterAScribbleIsAFreshOne) {
  Program scribbled, fresh;
  scribbled.platform.keeps_rows = true;
  scribbled.v.MAIN();
  for (size_t i = 0; i < scribbled.v.BUFOR.size(); ++i) scribbled.v.BUFOR[i] = static_cast<uint8_t>(i * 7 + 3);
  scribbled.v.wrote_anywhere();
  scribbled.v.MAIN();
  fresh.v.MAIN();
  fresh.v.MAIN();
  EXPECT_EQ(scribbled.platform.screen, fresh.platform.screen);
}

}  // namespace
}  // namespace velmic
