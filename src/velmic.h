// velmic: the program.
//
// One object holds everything the program keeps for the whole run: the
// angles and the light, the counters, the screen buffer and palette, the
// model's working tables and the pipeline modules. START() runs it on a
// platform: start-up, the frame loop, and the exit sequence.
//
//   VelmicProgram program(platform, Variant::A);
//   program.START();   // returns once the exit sequence has run
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

#include "cpu.h"
#include "platform.h"
#include "proc/gouraud.h"
#include "proc/kamera.h"
#include "proc/light.h"
#include "proc/obrotyf.h"
#include "proc/qsort.h"
#include "types.h"

namespace velmic {

enum class Variant { A, B };

// The variant's palette (6-bit red, green, blue per entry) and clear colour.
const std::array<uint8_t, PALETTE_BYTES>& palette_of(Variant variant);
uint8_t clear_colour_of(Variant variant);

// The built-in model, as the program carries it.
extern const std::array<PUNKT3D, VERTICES> OBIEKT;  // the sphere's vertices
extern const std::array<FACE, FACES> LACZ_MODEL;     // faces as vertex numbers
extern const std::array<PUNKT3D, VERTICES> WERSOR;   // vertex normals

class VelmicProgram {
 public:
  VelmicProgram(Platform& platform, Variant variant);
  VelmicProgram(const VelmicProgram&) = delete;
  VelmicProgram& operator=(const VelmicProgram&) = delete;

  // The whole run. Returns after BYEBYE.
  void START();

  // The way the stages with a wide form run: the best this processor has
  // unless another is chosen (one it does not run is taken as plain). The
  // turn keeps the plain way where extended precision is the hardware's.
  void use(Path path);
  Path path() const { return path_; }

  // The pieces of the run, in the order START uses them.
  void startup();
  bool MAIN();      // one frame; false once a key other than the six ends it
  void exit_sequence();

  // One frame's stages, in order.
  void clear();             // BUFOR = KOLORTLA (the rows written since the last clear)
  void OBIEKTTRANSFER();    // the model's points and normals, afresh, into the working tables
  void OBROTY();            // turn them about X, Y, Z; place the light
  void OBSERWATOR();        // project every point to the screen
  void KOLORY();            // one colour index per vertex from the light
  int32_t colour_of(int vertex);  // one vertex's colour through LICZKOLOR
  void WIDOCZNOSC();        // list the faces turned towards the viewer
  void SORTOWANIE();        // depth keys, sort, draw far to near, the marker, show
  void SUMUJZETY();         // each visible face's depth key
  void PRZYGOTUJRYSOWANIE();  // the drawing pass, far to near
  void widen_written_by_faces();  // `written` takes in the rows the pass may draw
  void mark_light();        // the light's pixel
  void advance_angle();     // DALEJ's angle step

  // Keyboard.
  bool KLAWISZ();           // false when the exit sequence is to start
  void LEWO();              // the light one degree left about Y
  void PRAWO();             // right
  void GORA();              // up about X
  void DOL();               // down
  void PRZOD();             // nearer along its axis
  void TYL();               // farther
  void MAIN1();             // flush the keyboard buffer

  // Screen.
  void USTAWPALETE();       // load PAL into the DAC
  void RASTER();            // wait for the vertical retrace
  void NAEKRAN();           // copy BUFOR to the screen

  // Model set-up.
  void PRZELICZPOLACZENIA();  // vertex numbers into table positions

  // Exit report.
  void KONWERSJA();         // the rate's digits into TEKST
  void BYEBYE();            // end with return code 1
  static void PRZERWANIE1CH(void* self);  // the timer tick

  // Angles and the light (float32 radians).
  float KATX = 0, KATY = 0, KATZ = 0;
  float KATLX = 0, KATLY = 0;
  float LXX = 0, LYY = 0, LZZ = -1.0f;
  float LX = 0, LY = 0, LZ = 0;
  static constexpr float RADIAN = std::bit_cast<float>(0x3C8EFA35u);   // one degree
  static constexpr float RADIAN2 = std::bit_cast<float>(0x40C90FDBu);  // a full turn
  static constexpr float ZOOM = std::bit_cast<float>(0x3C23D70Au);     // 0.01
  static constexpr float TIME = std::bit_cast<float>(0x3D6147AEu);     // 0.055 s a tick
  static constexpr float SETKA = 100.0f;
  static constexpr float DYCHA = 10.0f;

  // Counters. The original's were 16 bits and its report went wrong after
  // 32,768 frames or ticks (half an hour); these are wide enough for any run
  // and give the same report for every shorter one.
  uint64_t FRAME = 0;
  std::atomic<uint64_t> CZAS{0};
  static_assert(std::atomic<uint64_t>::is_always_lock_free);

  // The report line: CR, LF, "ddd.dd", a space, "klatek/sek", '$'.
  std::array<char, 20> TEKST{'\r', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'k',
                             'l', 'a', 't', 'e', 'k', '/', 's', 'e', 'k', '$'};
  TickVector INTVEC{};  // INTSEG:INTOFFS, the tick handler before start-up

  // Screen.
  std::array<uint8_t, SCREEN_BYTES> BUFOR{};
  // The rows of BUFOR that may hold anything but KOLORTLA: the drawing
  // pass and the marker widen them, the clear clears just these and empties
  // them. A fresh buffer is zeros, so they start as the whole screen.
  // Whoever writes BUFOR other than through the frame's stages calls
  // wrote_anywhere() before the next clear.
  ScreenRect written = ScreenRect::whole();
  // The rows that may differ from the frame copied last: those cleared and
  // written since; the copy tells the platform, which has seen none yet.
  ScreenRect unshown = ScreenRect::whole();
  void wrote_anywhere() { written = unshown = ScreenRect::whole(); }
  void wrote_rows(int top, int bottom);  // both take in rows top..bottom - 1
  const std::array<uint8_t, PALETTE_BYTES>& PAL;
  const uint8_t KOLORTLA;

  // The model's working tables.
  std::array<FACE, FACES> LACZ = LACZ_MODEL;
  std::array<PUNKT3D, VERTICES> TABLICAPUNKTOW3D{};
  std::array<PUNKT3D, VERTICES> TABLICAWERSOROW{};
  std::array<PUNKT2D, VERTICES> TABLICAPUNKTOW2D{};
  std::array<int32_t, VERTICES> TABLICAKOLOROW{};
  std::array<uint16_t, FACES> TABLICAWIDOCZNOSCI{};
  uint16_t ILEWIDAC = 0;

  // Pipeline modules.
  Obrotyf obrotyf;
  Kamera kamera;
  Light light;
  Qsort qsort;
  Gouraud gouraud{BUFOR};

 private:
  Platform& platform_;
  Path path_ = Path::Plain;
  const Kernels* wide_ = nullptr;  // the path's kernels for the program's own stages
};

}  // namespace velmic
