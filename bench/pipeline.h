// One frame of the program taken apart into the stages it runs, in the order
// VelmicProgram::MAIN runs them, so that one stage can be timed inside a
// real sequence of frames (the angle cycling over full turns, the light at
// its start). check_pipeline() proves the pieces still make MAIN's frames.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "bench_platform.h"
#include "machine/common/picture.h"
#include "velmic.h"

namespace velmic::bench {

enum class Stage { Clear, TransferRotation, Projection, Lighting, Culling, KeysSort, Drawing, Marker, Copy };

struct StageInfo {
  Stage stage;
  std::string_view name;
};
inline constexpr std::array<StageInfo, 9> STAGES{{
    {Stage::Clear, "clear"},
    {Stage::TransferRotation, "transfer_rotation"},
    {Stage::Projection, "projection"},
    {Stage::Lighting, "lighting"},
    {Stage::Culling, "culling"},
    {Stage::KeysSort, "keys_sort"},
    {Stage::Drawing, "drawing"},
    {Stage::Marker, "marker"},
    {Stage::Copy, "copy"},
}};

// A started program on a BenchPlatform. Heap-held: the program is large.
struct Bench {
  explicit Bench(Variant variant) : program(std::make_unique<VelmicProgram>(platform, variant)) {
    program->startup();
  }
  BenchPlatform platform;
  std::unique_ptr<VelmicProgram> program;
};

inline void run_stage(VelmicProgram& p, Stage stage) {
  switch (stage) {
    case Stage::Clear: p.clear(); break;
    case Stage::TransferRotation: p.OBIEKTTRANSFER(); p.OBROTY(); break;
    case Stage::Projection: p.OBSERWATOR(); break;
    case Stage::Lighting: p.KOLORY(); break;
    case Stage::Culling: p.WIDOCZNOSC(); break;
    case Stage::KeysSort:
      if (p.ILEWIDAC > 0) p.SUMUJZETY();
      if (p.ILEWIDAC > 1) p.qsort.SORT(p.ILEWIDAC);
      break;
    case Stage::Drawing:
      if (p.ILEWIDAC > 0) p.PRZYGOTUJRYSOWANIE();
      break;
    case Stage::Marker: p.mark_light(); break;
    case Stage::Copy: p.RASTER(); p.NAEKRAN(); break;
  }
}

// What MAIN does after the copy: the angle, the frame count, the keys.
// One turn of frames (360) as the machine hands them out: each picture
// says the rows its frame's copy took.
inline std::vector<Picture> one_turn(Variant variant) {
  Bench bench(variant);
  std::vector<Picture> frames(360);
  for (Picture& frame : frames) {
    bench.program->MAIN();
    frame.pixels = bench.platform.screen;
    frame.palette = palette_of(variant);
    frame.changed = bench.platform.copied;
  }
  return frames;
}

inline void finish_frame(VelmicProgram& p) {
  p.advance_angle();
  ++p.FRAME;
  p.KLAWISZ();
}

// Runs two programs for two full turns, one by MAIN and one stage by stage,
// and compares every presented frame.
inline bool check_pipeline(Variant variant) {
  Bench whole(variant), staged(variant);
  for (int frame = 0; frame < 722; ++frame) {
    whole.program->MAIN();
    for (const StageInfo& s : STAGES) run_stage(*staged.program, s.stage);
    finish_frame(*staged.program);
    if (whole.platform.screen != staged.platform.screen) return false;
  }
  return true;
}

}  // namespace velmic::bench
