/*
 * Copies the program's data to and from a flat run of bytes. One list of fields serves the size
 * count, the save and the load, so the three agree on order and offsets. The tick counter is
 * atomic and is copied apart from that list, as the last 8 bytes. The caller must pass at least
 * program_state_size() bytes and keep the program waiting at a retrace meanwhile.
 */
#include "machine/retro/program_state.h"

#include <cstring>
#include <type_traits>

namespace velmic {

namespace {

// Every field in one order, for the three passes: size, save, load.
template <class Field>
void each_field(VelmicProgram& p, Field&& field) {
  // This order is the layout of saved states. After a field is moved, added or dropped, older
  // states no longer fit, and a new FORMAT in core.cpp makes restore() turn them away.
  field(p.KATX), field(p.KATY), field(p.KATZ), field(p.KATLX), field(p.KATLY);
  field(p.LXX), field(p.LYY), field(p.LZZ), field(p.LX), field(p.LY), field(p.LZ);
  field(p.FRAME), field(p.TEKST), field(p.BUFOR);
  field(p.TABLICAPUNKTOW3D), field(p.TABLICAWERSOROW), field(p.TABLICAPUNKTOW2D);
  field(p.TABLICAKOLOROW), field(p.TABLICAWIDOCZNOSCI);
  field(p.obrotyf.X), field(p.obrotyf.Y), field(p.obrotyf.Z);
  Kamera& k = p.kamera;
  field(k.XE), field(k.YE), field(k.ZE), field(k.VX), field(k.VY), field(k.VZ);
  field(k.UX), field(k.UY), field(k.UZ), field(k.WX), field(k.WY), field(k.WZ);
  field(k.X), field(k.Y), field(k.Z), field(k.XX), field(k.YY);
  Light& l = p.light;
  field(l.SXP), field(l.SYP), field(l.SZP), field(l.NXP), field(l.NYP), field(l.NZP);
  Qsort& q = p.qsort;
  for (ZREKORD& r : q.ZBUFFOR) field(r.key), field(r.face);  // not the padding
  for (Qsort::Range& r : q.TABINDEKSOW) field(r.left), field(r.right);
  field(q.IL), field(q.IP), field(q.LAX);
  Gouraud& g = p.gouraud;
  field(g.X1), field(g.X2), field(g.X3), field(g.Y1), field(g.Y2), field(g.Y3);
  field(g.K1), field(g.K2), field(g.K3), field(g.DX12), field(g.DX13), field(g.DX23);
  field(g.X12), field(g.X13), field(g.X23), field(g.DK12), field(g.DK13), field(g.DK23);
  field(g.K12), field(g.K13), field(g.K23), field(g.DK), field(g.YA);
}

struct Counted {
  size_t bytes = 0;
  template <class T> void operator()(const T&) {
    // Raw byte copies are valid only for such types; the size pass visits the whole list, so a
    // field of another type stops the build.
    static_assert(std::is_trivially_copyable_v<T>);
    bytes += sizeof(T);
  }
};

}  // namespace

size_t program_state_size(VelmicProgram& program) {
  Counted counted;
  // Passed as an lvalue, so the pass adds to this object and not to a copy.
  each_field(program, counted);
  return counted.bytes + sizeof(uint64_t);  // and CZAS
}

void save_program(VelmicProgram& program, std::span<uint8_t> out) {
  size_t at = 0;
  each_field(program, [&](const auto& f) {
    std::memcpy(out.data() + at, &f, sizeof f);
    at += sizeof f;
  });
  // The tick counter, atomic for the timer's thread.
  const uint64_t ticks = program.CZAS.load();
  std::memcpy(out.data() + at, &ticks, sizeof ticks);
}

void load_program(VelmicProgram& program, std::span<const uint8_t> in) {
  size_t at = 0;
  each_field(program, [&](auto& f) {
    std::memcpy(&f, in.data() + at, sizeof f);
    at += sizeof f;
  });
  uint64_t ticks = 0;
  std::memcpy(&ticks, in.data() + at, sizeof ticks);
  program.CZAS.store(ticks);
  // BUFOR was written from outside the frame's stages.
  program.wrote_anywhere();
}

}  // namespace velmic
