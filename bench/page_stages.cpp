// The frame's stages timed one by one in WebAssembly, per path, to see
// where the page's frame goes (Google Benchmark is not built for the
// browser build). Built by the browser build on request and run by node:
//   cmake --build build-web --target velmic_page_stages
//   node --no-experimental-fetch build-web/web/velmic_page_stages.js
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "pipeline.h"

namespace {

double microseconds() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  using namespace velmic;
  using namespace velmic::bench;
  constexpr int FRAMES = 720, RUNS = 5;  // two full turns, the best of five
  for (Path path : {Path::Plain, Path::Wide}) {
    Bench b(Variant::A);
    b.program->use(path);
    double best[STAGES.size()];
    std::fill(std::begin(best), std::end(best), 1e30);
    double best_frame = 1e30;
    for (int run = 0; run < RUNS; ++run) {
      double spent[STAGES.size()] = {};
      const double start = microseconds();
      for (int frame = 0; frame < FRAMES; ++frame) {
        for (size_t i = 0; i < STAGES.size(); ++i) {
          const double before = microseconds();
          run_stage(*b.program, STAGES[i].stage);
          spent[i] += microseconds() - before;
        }
        finish_frame(*b.program);
      }
      best_frame = std::min(best_frame, (microseconds() - start) / FRAMES);
      for (size_t i = 0; i < STAGES.size(); ++i) best[i] = std::min(best[i], spent[i] / FRAMES);
    }
    std::printf("%s: frame %.2f us (the stages' clock reads included)\n", name_of(path), best_frame);
    for (size_t i = 0; i < STAGES.size(); ++i) std::printf("  %-20s %8.2f us\n", STAGES[i].name.data(), best[i]);
  }
  return check_pipeline(Variant::A) ? 0 : 1;
}
