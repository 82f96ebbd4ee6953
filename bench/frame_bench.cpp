// The whole frame, and each of its stages timed alone inside whole frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pipeline.h"

namespace velmic::bench {
namespace {

// MAIN from the clear to the copy and the key check, one frame an iteration;
// the angle goes on from frame to frame, over full turns.
void BM_Frame(benchmark::State& state, Variant variant, Path path) {
  Bench bench(variant);
  bench.program->use(path);
  for (auto _ : state) {
    bench.program->MAIN();
    benchmark::DoNotOptimize(bench.platform.screen.data());
  }
}

// What the stages read, as a real frame leaves it after the sort.
struct FrameInputs {
  ScreenRect written;  // what the frame before drew, for the clear
  ScreenRect unshown;  // what the copy takes
  float katx, katy, katz;
  float lx, ly, lz;  // the light, turned
  std::array<PUNKT3D, VERTICES> points, normals;
  std::array<PUNKT2D, VERTICES> screen;
  std::array<int32_t, VERTICES> colours;
  std::array<uint16_t, FACES> visible;
  uint16_t visible_count;
  std::array<ZREKORD, FACES> sorted;
};

// The inputs of every frame of a full turn.
std::vector<FrameInputs> full_turn() {
  Bench bench(Variant::A);
  VelmicProgram& p = *bench.program;
  std::vector<FrameInputs> frames(361);
  for (FrameInputs& f : frames) {
    f.written = p.written;
    f.katx = p.KATX, f.katy = p.KATY, f.katz = p.KATZ;
    for (size_t i = 0; i < STAGES.size(); ++i) {
      if (STAGES[i].stage == Stage::Copy) f.unshown = p.unshown;
      run_stage(p, STAGES[i].stage);
      if (STAGES[i].stage != Stage::KeysSort) continue;
      f.lx = p.LX, f.ly = p.LY, f.lz = p.LZ;
      f.points = p.TABLICAPUNKTOW3D, f.normals = p.TABLICAWERSOROW;
      f.screen = p.TABLICAPUNKTOW2D, f.colours = p.TABLICAKOLOROW;
      f.visible = p.TABLICAWIDOCZNOSCI, f.visible_count = p.ILEWIDAC;
      f.sorted = p.qsort.ZBUFFOR;
    }
    finish_frame(p);
  }
  return frames;
}

// Puts back what `stage` reads (and what it consumes: the visible-face
// count, the light's position) as frame f had it.
void put_back(VelmicProgram& p, Stage stage, const FrameInputs& f) {
  switch (stage) {
    case Stage::Clear: p.written = f.written; break;
    case Stage::Copy: p.unshown = f.unshown; break;
    case Stage::TransferRotation: p.KATX = f.katx, p.KATY = f.katy, p.KATZ = f.katz; break;
    case Stage::Projection: p.TABLICAPUNKTOW3D = f.points; break;
    case Stage::Lighting:
      p.TABLICAPUNKTOW3D = f.points, p.TABLICAWERSOROW = f.normals;
      p.LX = f.lx, p.LY = f.ly, p.LZ = f.lz;
      break;
    case Stage::Culling:
      p.TABLICAPUNKTOW2D = f.screen;
      p.ILEWIDAC = 0;  // counted up from 0
      break;
    case Stage::KeysSort:
      p.TABLICAPUNKTOW3D = f.points;
      std::copy_n(f.visible.begin(), f.visible_count, p.TABLICAWIDOCZNOSCI.begin());
      p.ILEWIDAC = f.visible_count;
      break;
    case Stage::Drawing:
      p.TABLICAPUNKTOW2D = f.screen, p.TABLICAKOLOROW = f.colours;
      std::copy_n(f.sorted.begin(), f.visible_count, p.qsort.ZBUFFOR.begin());
      p.ILEWIDAC = f.visible_count;
      break;
    case Stage::Marker: p.LX = f.lx, p.LY = f.ly, p.LZ = f.lz; break;
  }
}

// One stage alone, frame after frame of a full turn. Each run first puts
// back that frame's inputs (a copy of at most a few kilobytes, timed with
// the stage), so data-dependent work such as the sort sees a new frame
// every time, as it does in the program.
void BM_Stage(benchmark::State& state, Stage stage, Path path) {
  static const std::vector<FrameInputs> frames = full_turn();
  Bench bench(Variant::A);
  VelmicProgram& p = *bench.program;
  p.use(path);
  size_t next = 0;  // the frame whose inputs come next
  for (auto _ : state) {
    put_back(p, stage, frames[next]);
    run_stage(p, stage);
    benchmark::ClobberMemory();
    if (++next == frames.size()) next = 0;
  }
}

[[maybe_unused]] const bool registered = [] {
  // The best path first, under the names the table's ratios use; then every
  // other path this processor runs, for comparison.
  benchmark::RegisterBenchmark("BM_Frame/A", BM_Frame, Variant::A, best_path());
  benchmark::RegisterBenchmark("BM_Frame/B", BM_Frame, Variant::B, best_path());
  for (const StageInfo& s : STAGES)
    benchmark::RegisterBenchmark(("BM_Stage/" + std::string(s.name)).c_str(), BM_Stage, s.stage, best_path());
  for (Path path : {Path::Plain, Path::Wide, Path::Avx2, Path::Avx512}) {
    if (path == best_path() || !runs_here(path)) continue;
    const std::string suffix = std::string("/") + name_of(path);
    benchmark::RegisterBenchmark(("BM_Frame/A" + suffix).c_str(), BM_Frame, Variant::A, path);
    for (const StageInfo& s : STAGES)
      if (s.stage == Stage::TransferRotation || s.stage == Stage::Projection || s.stage == Stage::Lighting ||
          s.stage == Stage::KeysSort || s.stage == Stage::Drawing)
        benchmark::RegisterBenchmark(("BM_Stage/" + std::string(s.name) + suffix).c_str(), BM_Stage, s.stage, path);
  }
  return true;
}();

}  // namespace
}  // namespace velmic::bench
