// The drawing pass and the light's marker, on whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fake_platform.h"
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

}  // namespace
}  // namespace velmic
