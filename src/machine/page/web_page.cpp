#include "machine/page/web_page.h"

#include <memory>

#include "machine/common/machine.h"
#include "machine/keys/pc_keys.h"
#include "machine/keys/scripted_keys.h"

namespace velmic {

namespace {

// The session's keys for the page: each key the key buffer took, with the
// frame it was typed in, and the key file --save-keys would have written,
// line by line as the run goes (the lines of the frame on the screen are
// still held back, and sent as they stand, so that the page can save the
// session at any moment).
class PageSession final : public FrameSink {
 public:
  PageSession(PageCalls& calls, std::string_view program) : calls_(calls) {
    calls_.key_file_lines(KeyFileText::header(program), "");
  }

  void frame(const Picture&) override {
    if (const std::string lines = text_.frame_shown(); !lines.empty()) calls_.key_file_lines(lines, "");
  }
  void key(uint64_t frame, uint8_t scan) override {
    calls_.typed(frame, scan);
    send(text_.key(frame, scan));
  }
  void ended_from_outside(uint64_t frame) override { send(text_.ended_from_outside(frame)); }
  bool finish(std::string&) override {
    send(text_.finish());
    return true;
  }

 private:
  void send(const std::string& final_lines) { calls_.key_file_lines(final_lines, text_.held()); }

  PageCalls& calls_;
  KeyFileText text_;
};

}  // namespace

std::unique_ptr<FrameSink> page_session(PageCalls& calls, std::string_view program) {
  return std::make_unique<PageSession>(calls, program);
}

WebPage::WebPage(PageCalls& calls, const PageSettings& settings, ClockTicks& ticks) : calls_(calls), ticks_(ticks) {
  calls_.configure(settings);
}

void WebPage::mode_set(VideoMode mode, const Picture& screen) {
  if (mode == VideoMode::Text) {
    for_the_canvas();  // the last frame stays on the canvas
    shown_ = nullptr;
    calls_.set_mode(mode);
    return;
  }
  calls_.set_mode(mode);
  show(screen);  // the cleared screen, until the first frame
  for_the_canvas();
}

void WebPage::show(const Picture& picture) {
  shown_ = &picture;
  unexpanded_ = unexpanded_.united(picture.changed);
  calls_.present(canvas_->data(), picture.changed.on_screen(), picture);
}

// The picture's pixels changed since the canvas last took them, expanded
// now (all of them when the colours changed: every pixel may look
// different). Only when the browser is to have its turn: a frame that comes
// and goes before it would never be seen.
void WebPage::for_the_canvas() {
  if (shown_ == nullptr) return;
  const Picture& picture = *shown_;
  ScreenRect rows = unexpanded_;
  if (!table_made_ || picture.palette != table_palette_) {
    rgba_of_ = make_rgba_table(picture.palette);
    table_palette_ = picture.palette;
    table_made_ = true;
    rows = ScreenRect::whole();
  }
  if (picture.version == expanded_version_ && rows.empty()) return;
  expand_rows(picture.pixels, rgba_of_, *canvas_, rows);
  calls_.canvas_rows(canvas_->data(), rows.on_screen());
  unexpanded_ = ScreenRect{};
  expanded_version_ = picture.version;
}

// The browser gets its turn here. Without pacing the wait is skipped but
// every so often, so that the page still draws and takes keys.
void WebPage::wait_retrace() {
  if (calls_.retrace_waits()) {
    for_the_canvas();
    calls_.wait_retrace();
  }
  ticks_.catch_up();
}

// The keys pressed on the page since the last look, in order, each as the
// BIOS reports it (or not at all); and the ticks due by now.
void WebPage::take_events() {
  while (const std::optional<PageKey> key = calls_.next_key()) {
    if (const auto p = press_of_dom_code(key->code, key->shift, key->ctrl, key->alt)) machine().press(*p);
  }
  ticks_.catch_up();
}

void WebPage::held(bool on) { calls_.held(on); }

// The browser's turn, where the key that ends the hold comes; the ticks of
// the hold are counted as it goes.
bool WebPage::wait_held() {
  for_the_canvas();
  calls_.wait_held();
  ticks_.catch_up();
  return true;
}

void WebPage::write_text(std::string_view text) { calls_.write_text(text); }

void WebPage::ended(int exit_code) {
  for_the_canvas();  // the last frame, before the page says the run is over
  calls_.ended(exit_code);
}

}  // namespace velmic
