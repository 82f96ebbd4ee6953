// The terminal backend's drawing: the cells of a run of real frames (one full
// turn of variant A) written as escapes, in an 80 x 25 and a 200 x 60
// terminal; only changed cells, and every cell as after a resize. Beside it
// the same frames drawn by libchafa (bench.sh installs it) in the same cells
// with half blocks in 24-bit colour (one thread, every cell each time).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "pipeline.h"
#include "machine/common/pixels.h"
#include "machine/terminal/terminal_picture.h"

#include <chafa.h>

namespace velmic::bench {
namespace {

using Screen = std::array<uint8_t, SCREEN_BYTES>;

const std::vector<Screen>& one_turn() {
  static const std::vector<Screen> frames = [] {
    Bench bench(Variant::A);
    std::vector<Screen> out;
    for (int frame = 0; frame < 360; ++frame) {
      bench.program->MAIN();
      out.push_back(bench.platform.screen);
    }
    return out;
  }();
  return frames;
}

void BM_Terminal_draw(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const bool every_cell = state.range(2) != 0;
  const auto& frames = one_turn();
  TerminalPicture picture;
  picture.resize(cols, rows);
  picture.set_palette(palette_of(Variant::A), ColourDepth::True);
  std::string out;
  size_t next = 0, bytes = 0, drawn = 0;
  for (auto _ : state) {
    out.clear();
    if (every_cell) picture.resize(cols, rows);
    picture.draw(frames[next], out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++drawn;
    next = (next + 1) % frames.size();
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(drawn);
}

BENCHMARK(BM_Terminal_draw)->Name("BM_Terminal/changed_80x25")->Args({80, 25, 0});
BENCHMARK(BM_Terminal_draw)->Name("BM_Terminal/changed_200x60")->Args({200, 60, 0});
BENCHMARK(BM_Terminal_draw)->Name("BM_Terminal/all_80x25")->Args({80, 25, 1});
BENCHMARK(BM_Terminal_draw)->Name("BM_Terminal/all_200x60")->Args({200, 60, 1});

void BM_Peer_chafa(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const auto area = picture_area(cols, rows);  // the cells the terminal draws in
  const auto& frames = one_turn();
  chafa_set_n_threads(1);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_VHALF);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, area.w, (area.h + 1) / 2);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  gchar* envp[] = {const_cast<gchar*>("TERM=xterm-256color"), const_cast<gchar*>("COLORTERM=truecolor"), nullptr};
  ChafaTermInfo* term = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  const PixelTable table = make_pixel_table(palette_of(Variant::A));
  std::vector<uint32_t> pixels(SCREEN_BYTES);
  size_t next = 0, bytes = 0, drawn = 0;
  for (auto _ : state) {
    expand_frame(frames[next], table, std::span<uint32_t, SCREEN_BYTES>(pixels.data(), SCREEN_BYTES));
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(pixels.data()),
                                 SCREEN_W, SCREEN_H, SCREEN_W * 4);
    GString* out = chafa_canvas_print(canvas, term);
    bytes += out->len;
    ++drawn;
    g_string_free(out, TRUE);
    next = (next + 1) % frames.size();
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(drawn);
  chafa_term_info_unref(term);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
}

BENCHMARK(BM_Peer_chafa)->Name("BM_Peer/chafa_80x25")->Args({80, 25});
BENCHMARK(BM_Peer_chafa)->Name("BM_Peer/chafa_200x60")->Args({200, 60});

}  // namespace
}  // namespace velmic::bench
