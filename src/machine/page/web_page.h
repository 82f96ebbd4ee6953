// The browser backend: the screen in a canvas of the page, the keys from its
// key events, the retrace wait the browser's next animation frame.
//
// The program's frame loop runs as it is; the build lets it stop in
// wait_retrace() and hand the browser its turn (Asyncify), so the page draws,
// takes keys and runs its timers there. Everything the page does is in
// web/page.js; this file is only the machine's side of it.
#pragma once

#include <memory>
#include <string_view>

#include "machine/common/display.h"
#include "machine/common/sink.h"
#include "machine/common/sources.h"
#include "machine/page/clock_ticks.h"
#include "machine/page/page_options.h"

namespace velmic {

class WebPage final : public Display {
 public:
  WebPage(const PageOptions& page, ClockTicks& ticks);

  void mode_set(VideoMode mode, const Picture& cleared) override;
  void show(const Picture& picture) override;
  void wait_retrace() override;
  void take_events() override;
  void write_text(std::string_view text) override;
  void ended(int exit_code) override;
  void held(bool on) override;
  bool wait_held() override;

 private:
  void update_colours(const Picture& picture);
  void present(const Picture& picture);

  ClockTicks& ticks_;
  std::array<uint8_t, PALETTE_BYTES> colours_of_{};  // the palette the page has
  bool colours_sent_ = false;
};

// The session's keys for the page, as --save-keys would write them, line by
// line as the run goes.
std::unique_ptr<FrameSink> page_session(std::string_view program);

// A break is the page asking the run to end (another variant was chosen).
class PageBreaks final : public BreakSource {
 public:
  bool requested() override;
};

// The page's clock, performance.now(), in milliseconds.
double page_now_ms();

}  // namespace velmic
