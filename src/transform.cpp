// Turning the model and the light, and projecting the vertices.
#include <bit>

#include "cpu.h"
#include "velmic.h"

namespace velmic {

// Every frame starts from the built-in model: the turn is absolute.
void VelmicProgram::OBIEKTTRANSFER() {
  TABLICAPUNKTOW3D = OBIEKT;
  TABLICAWERSOROW = WERSOR;
}

void VelmicProgram::OBROTY() {
  obrotyf.set_angles(KATX, KATY, KATZ);
  // OBROTYPETLA, OBROTYPETLA2: every point through ROTACJAX, which turns it
  // about X, Y and Z in turn. The light's turn below sets X, Y and Z.
  obrotyf.turn_all(TABLICAPUNKTOW3D);
  obrotyf.turn_all(TABLICAWERSOROW);
  // The light borrows the model's angles: (0, 0, LZZ) about X by KATLX,
  // then about Y by KATLY; the turn about Z by 0 changes nothing.
  const float katx = KATX, katy = KATY, katz = KATZ;
  KATX = KATLX;
  KATY = KATLY;
  KATZ = 0.0f;
  obrotyf.set_angles(KATX, KATY, KATZ);
  obrotyf.X = LXX;
  obrotyf.Y = LYY;
  obrotyf.Z = LZZ;
  obrotyf.ROTACJAX();
  LX = obrotyf.X;
  LY = obrotyf.Y;
  LZ = obrotyf.Z;
  KATZ = katz;
  KATY = katy;
  KATX = katx;
}

void VelmicProgram::OBSERWATOR() {
  static_assert(VERTICES % 4 != 0, "the last point goes through CAMERA, which leaves its X, Y, Z");
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Four at a time in double precision where that is sure to give CAMERA's
  // pixels; CAMERA itself for any other point and the last ones, which also
  // leaves its X, Y, Z of the last point. XX, YY follow every visible one.
  if (HAS_AVX2)
    for (; i + 4 <= VERTICES; i += 4) {
      const unsigned sure = kamera.project_four_avx2(&TABLICAPUNKTOW3D[i], &TABLICAPUNKTOW2D[i]);
      for (int k = i; k < i + 4; ++k) {
        if (sure >> (k - i) & 1) {
          kamera.XX = TABLICAPUNKTOW2D[k].x;
          kamera.YY = TABLICAPUNKTOW2D[k].y;
        } else {
          kamera.CAMERA(TABLICAPUNKTOW3D[k], TABLICAPUNKTOW2D[k]);
        }
      }
    }
#endif
  for (; i < VERTICES; ++i)  // PERSPEKTYWAPETLA
    kamera.CAMERA(TABLICAPUNKTOW3D[i], TABLICAPUNKTOW2D[i]);
}

}  // namespace velmic
