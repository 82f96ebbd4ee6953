// Turning the model and the light, and projecting the vertices.
#include <bit>
#include <span>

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
  if (fpu::SOFT) {  // ROTACJAX as turn_all gives it: in software, its kernel is far cheaper
    PUNKT3D light{LXX, LYY, LZZ};
    obrotyf.turn_all(std::span<PUNKT3D>(&light, 1));
    obrotyf.X = light.x, obrotyf.Y = light.y, obrotyf.Z = light.z;
  } else {
    obrotyf.X = LXX;
    obrotyf.Y = LYY;
    obrotyf.Z = LZZ;
    obrotyf.ROTACJAX();
  }
  LX = obrotyf.X;
  LY = obrotyf.Y;
  LZ = obrotyf.Z;
  KATZ = katz;
  KATY = katy;
  KATX = katx;
}

// PERSPEKTYWAPETLA: every point through CAMERA, which leaves X, Y, Z of the
// last one and XX, YY of the last visible one.
void VelmicProgram::OBSERWATOR() { kamera.project_all(TABLICAPUNKTOW3D.data(), TABLICAPUNKTOW2D.data(), VERTICES); }

}  // namespace velmic
