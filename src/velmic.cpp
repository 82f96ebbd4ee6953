// Start-up, the frame loop, the keyboard, the exit report and the tick.
#include "velmic.h"

#include <type_traits>

#include "fpu.h"
#include "wide/kernels.h"

namespace velmic {

using fpu::ext;

VelmicProgram::VelmicProgram(Platform& platform, Variant variant)
    : PAL(palette_of(variant)), KOLORTLA(clear_colour_of(variant)), platform_(platform) {
  use(best_path());
}

void VelmicProgram::use(Path path) {
  const Kernels* wide = kernels_for(path);
  path_ = wide != nullptr ? path : Path::Plain;
  wide_ = wide;
  kamera.wide = light.wide = qsort.wide = gouraud.wide = wide;
  // Where the extended type is the processor's own, turning a point the
  // extended way costs less than the kernel's proof in 32-byte vectors; the
  // kernel pays where extended precision is done in software, and in the
  // AVX-512 path's 64-byte vectors (transfer and rotation 1.80 -> 1.62 us).
  const bool x87 = std::is_same_v<fpu::ext, long double>;
  obrotyf.wide = x87 && path_ != Path::Avx512 ? nullptr : wide;
}

void VelmicProgram::START() {
  startup();
  while (MAIN()) {
  }
  exit_sequence();
}

void VelmicProgram::startup() {
  platform_.set_video_mode(VideoMode::Graphics);
  USTAWPALETE();  // after the mode set, which loads the mode's own palette
  PRZELICZPOLACZENIA();
  kamera.LICZWEKTORY(Kamera::PUNKTYKAMERY);
  fpu::reset();
  INTVEC = platform_.get_tick_vector();
  platform_.set_tick_vector(TickVector{&VelmicProgram::PRZERWANIE1CH, this});
}

bool VelmicProgram::MAIN() {
  clear();
  OBIEKTTRANSFER();
  OBROTY();
  OBSERWATOR();
  KOLORY();
  WIDOCZNOSC();
  SORTOWANIE();  // draws, marks the light, waits for the retrace, presents
  // DALEJ
  advance_angle();
  ++FRAME;
  return KLAWISZ();
}

// One degree a frame. The sum is formed exactly; from a full turn on, the
// angle goes back to one step (not to 0), so 0 is seen only in frame 1.
void VelmicProgram::advance_angle() {
  ext s = ext(KATX) + ext(RADIAN);
  if (s >= ext(RADIAN2)) s = ext(RADIAN);
  KATX = KATY = KATZ = fpu::store32(s);
}

bool VelmicProgram::KLAWISZ() {
  switch (platform_.peek_key()) {
    case -1: return true;  // no key waiting
    case 0x4B: LEWO(); break;
    case 0x4D: PRAWO(); break;
    case 0x48: GORA(); break;
    case 0x50: DOL(); break;
    case 0x4E: PRZOD(); break;
    case 0x4A: TYL(); break;
    default: return false;  // any other key ends the program and stays pending
  }
  MAIN1();
  return true;
}

void VelmicProgram::LEWO() { KATLY = fpu::store32(ext(KATLY) + ext(RADIAN)); }
void VelmicProgram::PRAWO() { KATLY = fpu::store32(ext(KATLY) - ext(RADIAN)); }
void VelmicProgram::GORA() { KATLX = fpu::store32(ext(KATLX) - ext(RADIAN)); }
void VelmicProgram::DOL() { KATLX = fpu::store32(ext(KATLX) + ext(RADIAN)); }
void VelmicProgram::PRZOD() { LZZ = fpu::store32(ext(LZZ) + ext(ZOOM)); }
void VelmicProgram::TYL() { LZZ = fpu::store32(ext(LZZ) - ext(ZOOM)); }

// The control key and everything typed after it go; one step per frame.
void VelmicProgram::MAIN1() { platform_.flush_keys(); }

// The rate in hundredths of a frame per second, as five digits "ddd.dd".
// A run that ended before the first tick (or a rate beyond any counter)
// shows 000.00.
void VelmicProgram::KONWERSJA() {
  const uint64_t ticks = CZAS.load(std::memory_order_relaxed);
  const ext v = ext(FRAME) / (ext(ticks) * ext(TIME)) * ext(SETKA);
  int32_t n = fpu::to_int32(v);
  if (n == INT32_MIN) n = 0;
  constexpr int32_t BASE = static_cast<int32_t>(DYCHA);
  for (int pos = 7; pos >= 2; --pos) {
    if (pos == 5) {  // KROPKA
      TEKST[pos] = '.';
      continue;
    }
    TEKST[pos] = static_cast<char>('0' + n % BASE);
    n /= BASE;
  }
}

void VelmicProgram::exit_sequence() {
  KONWERSJA();
  platform_.set_video_mode(VideoMode::Text);
  const std::string_view text(TEKST.data(), TEKST.size() - 1);  // up to the '$'
  platform_.write_text(text);
  platform_.set_tick_vector(INTVEC);
  BYEBYE();
}

void VelmicProgram::BYEBYE() { platform_.terminate(1); }

void VelmicProgram::PRZERWANIE1CH(void* self) {
  static_cast<VelmicProgram*>(self)->CZAS.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace velmic
