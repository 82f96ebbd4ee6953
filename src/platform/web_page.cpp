#include "platform/web_page.h"

#include <emscripten.h>

#include <memory>

#include "platform/dom_keys.h"
#include "platform/rgb.h"

// The page's side (Module.page, made by web/page.js).
// clang-format off
EM_JS(double, js_now, (), { return performance.now(); });
EM_JS(void, js_configure, (int pacing, double pause_at, int checksums), {
  Module.page.configure(pacing, pause_at, !!checksums);
});
EM_JS(void, js_palette, (const uint8_t* dac), { Module.page.setPalette(HEAPU8.slice(dac, dac + 768)); });
EM_JS(void, js_set_mode, (int mode), { Module.page.setMode(mode); });
EM_ASYNC_JS(void, js_wait_retrace, (), { await Module.page.waitRetrace(); });
EM_JS(void, js_present, (const uint8_t* indices, const uint32_t* rgba, double number), {
  Module.page.present(HEAPU8.subarray(indices, indices + 64000),
                      new Uint8ClampedArray(HEAPU8.buffer, rgba, 64000 * 4), number);
});
EM_JS(int, js_next_key, (char* code, int size), {
  const key = Module.page.nextKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, size);
  return (key.shift ? 1 : 0) | (key.ctrl ? 2 : 0) | (key.alt ? 4 : 0);
});
EM_JS(void, js_typed, (double frame, int scan), { Module.page.typed(frame, scan); });
EM_JS(void, js_write_text, (const char* text, int size), { Module.page.writeText(UTF8ToString(text, size)); });
EM_JS(void, js_ended, (int code), { Module.page.ended(code); });
EM_JS(int, js_break_requested, (), { return Module.page.breakRequested() ? 1 : 0; });
// clang-format on

namespace velmic {

namespace {

// Every key the key buffer took, with the frame it was typed in: what
// --keys would need to type the same session.
class PageKeyLog final : public FrameSink {
 public:
  void frame(uint64_t, Frame, Palette) override {}
  void key(uint64_t frame, uint8_t scan) override { js_typed(static_cast<double>(frame), scan); }
  bool finish(std::string&) override { return true; }
};

}  // namespace

double page_now_ms() { return js_now(); }

bool PageBreaks::requested() { return js_break_requested() != 0; }

WebPage::WebPage(const PageOptions& page, BreakSource& breaks, ClockTicks& ticks)
    : Machine(page.options, breaks, ticks), ticks_(ticks) {
  add_sink(std::make_unique<PageKeyLog>());
  js_configure(static_cast<int>(page.pacing), page.pause_at ? static_cast<double>(*page.pause_at) : 0,
               page.checksums);
}

void WebPage::set_video_mode(VideoMode mode) {
  Machine::set_video_mode(mode);
  update_colours();
  js_set_mode(static_cast<int>(mode));
  if (mode == VideoMode::Graphics) present();  // the cleared screen, until the first frame
}

void WebPage::load_palette(Palette pal) {
  Machine::load_palette(pal);
  update_colours();
}

void WebPage::update_colours() {
  const auto& dac = palette();
  js_palette(dac.data());
  for (size_t i = 0; i < colours_.size(); ++i) {
    const uint32_t r = dac_to_8bit(dac[3 * i]), g = dac_to_8bit(dac[3 * i + 1]), b = dac_to_8bit(dac[3 * i + 2]);
    colours_[i] = 0xFF000000u | b << 16 | g << 8 | r;  // bytes R, G, B, A in memory
  }
}

void WebPage::wait_retrace() {
  ticks_.catch_up();
  js_wait_retrace();
  ticks_.catch_up();
}

void WebPage::copy_frame(Frame frame) {
  Machine::copy_frame(frame);
  present();
}

void WebPage::present() {
  const auto& indices = screen();
  for (size_t k = 0; k < indices.size(); ++k) picture_[k] = colours_[indices[k]];
  js_present(indices.data(), picture_.data(), static_cast<double>(frames_shown()));
}

int WebPage::peek_key() {
  take_keys();
  ticks_.catch_up();
  return Machine::peek_key();
}

// The keys pressed on the page since the last look, in order, each as the
// BIOS reports it (or not at all).
void WebPage::take_keys() {
  char code[64];
  for (int held; (held = js_next_key(code, sizeof code)) >= 0;) {
    const auto press = press_of_dom_code(code, held & 1, held & 2, held & 4);
    if (!press) continue;
    if (const auto scan = bios_keystroke(*press)) type_key(*scan);
  }
}

void WebPage::write_text(std::string_view text) { js_write_text(text.data(), static_cast<int>(text.size())); }

void WebPage::terminate(int code) {
  Machine::terminate(code);
  js_ended(exit_code());
}

}  // namespace velmic
