// The browser build's side of PageCalls: each call one function of
// Module.page (web/page.js), and the module's entries page.js calls.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/common/fit.h"
#include "machine/host/retrace_timer.h"
#include "machine/page/page_calls.h"
#include "machine/page/page_captures.h"
#include "machine/page/page_main.h"
#include "machine/page/page_options.h"

// clang-format off
EM_JS(double, js_now, (), { return performance.now(); });
EM_JS(void, js_configure, (int variant, const char* pacing, int scale, double pause_at, int checksums), {
  Module.page.configure(String.fromCharCode(variant), UTF8ToString(pacing), scale, pause_at, !!checksums);
});
EM_JS(void, js_set_mode, (int mode), { Module.page.setMode(mode); });
EM_JS(int, js_retrace_waits, (), { return Module.page.retraceWaits() ? 1 : 0; });
EM_ASYNC_JS(void, js_wait_retrace, (), { await Module.page.waitRetrace(); });
EM_JS(void, js_held, (int on), { Module.page.held(!!on); });
EM_ASYNC_JS(void, js_wait_held, (), { await Module.page.waitHeld(); });
EM_JS(void, js_canvas_rows, (const uint32_t* rgba, int top, int end), { Module.page.canvasRows(rgba, top, end); });
EM_JS(void, js_present, (const uint32_t* rgba, int top, int end, const uint8_t* indices, const uint8_t* palette,
                         double number), {
  Module.page.present(rgba, top, end, indices, palette, number);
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
EM_JS(void, js_refuse, (const char* message, const char* parameters), {
  Module.page.refuse(UTF8ToString(message), UTF8ToString(parameters));
});
EM_JS(void, js_key_file_read, (const char* error), { Module.page.keyFileRead(UTF8ToString(error)); });
EM_JS(void, js_deflate, (int frame, const uint8_t* rows, int size), { Module.page.deflate(frame, rows, size); });
// clang-format on

// The module's operator new: malloc, or the end of the run when memory is
// out (the page catches nothing that could be thrown). The library's calls
// a new handler through a pointer, which Asyncify must take for a call
// that may wait, in every function it is inlined into.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  std::abort();
}
void* operator new[](std::size_t size) { return ::operator new(size); }

namespace velmic {

struct PageState {};  // page.js keeps it all

namespace {

int scale_index(Scale scale) {
  int i = 0;
  while (SCALE_NAMES[i].second != scale) ++i;
  return i;
}

// A recording the page started, until it ends it.
struct Recording {
  PageState state;
  PageCalls calls{state};
  PageRecording recording{calls};
  Picture picture;  // the frame being added
};

// `bytes` in memory of their own, which the page frees; their size at `size`.
uint8_t* handed_out(const std::vector<uint8_t>& bytes, int* size) {
  auto* out = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
  if (out != nullptr) std::memcpy(out, bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return out;
}

}  // namespace

double PageCalls::now_ms() { return js_now(); }
void PageCalls::configure(const PageSettings& s) {
  js_configure(s.variant, std::string(pacing_name(s.pacing)).c_str(), scale_index(s.scale),
               s.pause_at ? static_cast<double>(*s.pause_at) : 0, s.checksums);
}
void PageCalls::set_mode(VideoMode mode) { js_set_mode(static_cast<int>(mode)); }
bool PageCalls::retrace_waits() { return js_retrace_waits() != 0; }
void PageCalls::wait_retrace() { js_wait_retrace(); }
void PageCalls::held(bool on) { js_held(on); }
void PageCalls::wait_held() { js_wait_held(); }
void PageCalls::present(const uint32_t* rgba, ScreenRect rows, const Picture& picture) {
  js_present(rgba, rows.y0, rows.y1, picture.pixels.data(), picture.palette.data(),
             static_cast<double>(picture.frame));
}
void PageCalls::canvas_rows(const uint32_t* rgba, ScreenRect rows) { js_canvas_rows(rgba, rows.y0, rows.y1); }
std::optional<PageKey> PageCalls::next_key() {
  char code[64];
  const int held = js_next_key(code, sizeof code);
  if (held < 0) return std::nullopt;
  return PageKey{code, (held & 1) != 0, (held & 2) != 0, (held & 4) != 0};
}
void PageCalls::typed(uint64_t frame, uint8_t scan) { js_typed(static_cast<double>(frame), scan); }
void PageCalls::key_file_lines(const std::string& final_lines, const std::string& held) {
  js_key_file(final_lines.c_str(), held.c_str());
}
void PageCalls::write_text(std::string_view text) { js_write_text(text.data(), static_cast<int>(text.size())); }
void PageCalls::ended(int exit_code) { js_ended(exit_code); }
bool PageCalls::break_requested() { return js_break_requested() != 0; }
void PageCalls::refuse(const std::string& message, const std::string& parameters) {
  js_refuse(message.c_str(), parameters.c_str());
}
void PageCalls::key_file_read(const std::string& error) { js_key_file_read(error.c_str()); }
void PageCalls::deflate(uint32_t frame, const uint8_t* rows, size_t size) {
  js_deflate(static_cast<int>(frame), rows, static_cast<int>(size));
}

}  // namespace velmic

// web/page.js calls velmic_run() with the page's address for every run.
extern "C" EMSCRIPTEN_KEEPALIVE int velmic_run(const char* query, const char* key_file, int key_file_size) {
  velmic::PageState state;
  velmic::PageCalls calls(state);
  std::optional<std::string_view> keys;
  if (key_file != nullptr) keys = std::string_view(key_file, static_cast<size_t>(key_file_size));
  return velmic::run_page(calls, query, keys);
}

extern "C" EMSCRIPTEN_KEEPALIVE void velmic_read_key_file(const char* text, int size) {
  velmic::PageState state;
  velmic::PageCalls calls(state);
  velmic::check_key_file(calls, std::string_view(text, static_cast<size_t>(size)));
}

// The 70 Hz retrace's period in milliseconds, for the page's timer.
extern "C" EMSCRIPTEN_KEEPALIVE double velmic_retrace_ms() { return velmic::VGA_RETRACE_PERIOD_MS; }

// The page draws the picture with the window's geometry; `scale` is a
// scale's place in SCALE_NAMES, page.js's order too.

// The picture's place in `width` x `height` device pixels, as x, y, w, h at
// `out`.
extern "C" EMSCRIPTEN_KEEPALIVE void velmic_scaled_rect(int scale, int width, int height, int* out) {
  const velmic::FitRect r = velmic::scaled_rect(velmic::SCALE_NAMES[scale].second, width, height);
  out[0] = r.x, out[1] = r.y, out[2] = r.w, out[3] = r.h;
}

// Sharp scaling's whole factor for `scaled` pixels of `screen`.
extern "C" EMSCRIPTEN_KEEPALIVE int velmic_sharp_factor(int scaled, int screen) {
  return velmic::sharp_factor(scaled, screen);
}

// One output pixel of sharp scaling as first, second, weight at `out`: what
// the browser's smoothing is held to in the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE void velmic_sharp_tap(int i, int scaled, int screen, int factor, int* out) {
  const velmic::Tap t = velmic::sharp_tap(i, scaled, screen, factor);
  out[0] = t.first, out[1] = t.second, out[2] = t.weight;
}

// The brightness (0..256) of output row `i` of `scaled` under crt.
extern "C" EMSCRIPTEN_KEEPALIVE int velmic_beam_level(int i, int scaled) { return velmic::beam_level(i, scaled); }

// The page's screenshot: the rows of the frame at `indices`, filtered, for
// the page to deflate; then the PNG of those rows deflated, in `palette`.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* velmic_screenshot_rows(const uint8_t* indices, int* size) {
  return velmic::handed_out(velmic::screenshot_rows(velmic::Frame(indices, velmic::SCREEN_BYTES)), size);
}

extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* velmic_screenshot_png(const uint8_t* palette, const uint8_t* deflated,
                                                               int deflated_size, int* size) {
  const std::vector<uint8_t> bytes(deflated, deflated + deflated_size);
  return velmic::handed_out(velmic::still_png(velmic::Palette(palette, velmic::PALETTE_BYTES), {}, bytes), size);
}

// The page's recording: started, handed each frame shown (the indices and
// the DAC at `indices` and `palette`, rows top..end - 1 new), each frame's
// rows back deflated, finished (null when it cannot be) and ended.
extern "C" EMSCRIPTEN_KEEPALIVE velmic::Recording* velmic_recording_start() { return new velmic::Recording; }

extern "C" EMSCRIPTEN_KEEPALIVE int velmic_recording_add(velmic::Recording* r, const uint8_t* indices,
                                                         const uint8_t* palette, int top, int end) {
  std::memcpy(r->picture.pixels.data(), indices, velmic::SCREEN_BYTES);
  std::memcpy(r->picture.palette.data(), palette, velmic::PALETTE_BYTES);
  r->picture.changed = velmic::ScreenRect::rows(top, end);
  ++r->picture.frame;
  return r->recording.add(r->picture) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void velmic_recording_deflated(velmic::Recording* r, int frame, const uint8_t* bytes,
                                                               int size) {
  r->recording.deflated(static_cast<uint32_t>(frame), std::vector<uint8_t>(bytes, bytes + size));
}

extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* velmic_recording_finish(velmic::Recording* r, int* size) {
  std::vector<uint8_t> file;
  return r->recording.finish(file) ? velmic::handed_out(file, size) : nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE void velmic_recording_end(velmic::Recording* r) { delete r; }
