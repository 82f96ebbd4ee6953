#include "machine/page/web_page.h"

#include <emscripten.h>

#include <array>
#include <memory>

#include "machine/common/machine.h"
#include "machine/common/pixels.h"
#include "machine/keys/pc_keys.h"
#include "machine/keys/scripted_keys.h"

// The page's side (Module.page, made by web/page.js).
// clang-format off
EM_JS(double, js_now, (), { return performance.now(); });
EM_JS(void, js_configure, (int variant, int pacing, double pause_at, int checksums), {
  Module.page.configure(String.fromCharCode(variant), pacing, pause_at, !!checksums);
});
EM_JS(void, js_palette, (const uint8_t* dac, const uint32_t* colours), {
  Module.page.setPalette(HEAPU8.slice(dac, dac + 768), HEAPU32.slice(colours >> 2, (colours >> 2) + 256));
});
EM_JS(void, js_set_mode, (int mode), { Module.page.setMode(mode); });
EM_JS(int, js_retrace_waits, (), { return Module.page.retraceWaits() ? 1 : 0; });
EM_ASYNC_JS(void, js_wait_retrace, (), { await Module.page.waitRetrace(); });
EM_JS(void, js_held, (int on), { Module.page.held(!!on); });
EM_ASYNC_JS(void, js_wait_held, (), { await Module.page.waitHeld(); });
// The screen as a view made when it is read, of the memory as it is then
// (a view made now would be left empty by the heap's growth).
EM_JS(void, js_present, (const uint8_t* indices, double number), {
  Module.page.present(() => HEAPU8.subarray(indices, indices + 64000), number);
});
EM_JS(int, js_next_key, (char* code, int size), {
  const key = Module.page.nextKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, size);
  return (key.shift ? 1 : 0) | (key.ctrl ? 2 : 0) | (key.alt ? 4 : 0);
});
EM_JS(void, js_typed, (double frame, int scan), { Module.page.typed(frame, scan); });
EM_JS(void, js_key_file, (const char* final_lines, const char* held), {
  Module.page.keyFileLines(UTF8ToString(final_lines), UTF8ToString(held));
});
EM_JS(void, js_write_text, (const char* text, int size), { Module.page.writeText(UTF8ToString(text, size)); });
EM_JS(void, js_ended, (int code), { Module.page.ended(code); });
EM_JS(int, js_break_requested, (), { return Module.page.breakRequested() ? 1 : 0; });
// clang-format on

namespace velmic {

namespace {

// The session's keys for the page: each key the key buffer took, with the
// frame it was typed in, and the key file --save-keys would have written,
// line by line as the run goes (the lines of the frame on the screen are
// still held back, and sent as they stand, so that the page can save the
// session at any moment).
class PageSession final : public FrameSink {
 public:
  explicit PageSession(std::string_view program) { js_key_file(KeyFileText::header(program).c_str(), ""); }

  void frame(const Picture&) override {
    if (const std::string lines = text_.frame_shown(); !lines.empty()) js_key_file(lines.c_str(), "");
  }
  void key(uint64_t frame, uint8_t scan) override {
    js_typed(static_cast<double>(frame), scan);
    send(text_.key(frame, scan));
  }
  void ended_from_outside(uint64_t frame) override { send(text_.ended_from_outside(frame)); }
  bool finish(std::string&) override {
    send(text_.finish());
    return true;
  }

 private:
  void send(const std::string& final_lines) { js_key_file(final_lines.c_str(), text_.held().c_str()); }

  KeyFileText text_;
};

}  // namespace

double page_now_ms() { return js_now(); }

bool PageBreaks::requested() { return js_break_requested() != 0; }

std::unique_ptr<FrameSink> page_session(std::string_view program) { return std::make_unique<PageSession>(program); }

WebPage::WebPage(const PageOptions& page, ClockTicks& ticks) : ticks_(ticks) {
  js_configure(page.variant, static_cast<int>(page.pacing), page.pause_at ? static_cast<double>(*page.pause_at) : 0,
               page.checksums);
}

void WebPage::mode_set(VideoMode mode, const Picture& cleared) {
  update_colours(cleared);
  js_set_mode(static_cast<int>(mode));
  if (mode == VideoMode::Graphics) present(cleared);  // the cleared screen, until the first frame
}

void WebPage::show(const Picture& picture) {
  if (!colours_sent_ || picture.palette != colours_of_) update_colours(picture);
  present(picture);
}

void WebPage::update_colours(const Picture& picture) {
  const auto& dac = picture.palette;
  colours_of_ = dac;
  colours_sent_ = true;
  std::array<uint32_t, 256> colours;  // as RGBA bytes, the canvas's order
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t r = dac_to_8bit(dac[3 * i]), g = dac_to_8bit(dac[3 * i + 1]), b = dac_to_8bit(dac[3 * i + 2]);
    colours[i] = 0xFF000000u | b << 16 | g << 8 | r;
  }
  js_palette(dac.data(), colours.data());
}

// The browser gets its turn here. Without pacing the wait is skipped but
// every so often, so that the page still draws and takes keys.
void WebPage::wait_retrace() {
  if (js_retrace_waits()) js_wait_retrace();
  ticks_.catch_up();
}

void WebPage::present(const Picture& picture) {
  js_present(picture.pixels.data(), static_cast<double>(picture.frame));
}

// The keys pressed on the page since the last look, in order, each as the
// BIOS reports it (or not at all); and the ticks due by now.
void WebPage::take_events() {
  char code[64];
  for (int held; (held = js_next_key(code, sizeof code)) >= 0;) {
    if (const auto p = press_of_dom_code(code, held & 1, held & 2, held & 4)) machine().press(*p);
  }
  ticks_.catch_up();
}

void WebPage::held(bool on) { js_held(on); }

// The browser's turn, where the key that ends the hold comes; the ticks of
// the hold are counted as it goes.
bool WebPage::wait_held() {
  js_wait_held();
  ticks_.catch_up();
  return true;
}

void WebPage::write_text(std::string_view text) { js_write_text(text.data(), static_cast<int>(text.size())); }

void WebPage::ended(int exit_code) { js_ended(exit_code); }

}  // namespace velmic
