// The browser backend: the screen in a canvas of the page, the keys from its
// key events, the retrace wait the browser's next animation frame.
//
// The program's frame loop runs as it is; the build lets it stop in
// wait_retrace() and hand the browser its turn (Asyncify), so the page draws,
// takes keys and runs its timers there. Everything the page does is in
// web/page.js; this file is only the machine's side of it.
#pragma once

#include "machine/page/clock_ticks.h"
#include "machine/common/machine.h"
#include "machine/page/page_options.h"

namespace velmic {

class WebPage final : public Machine {
 public:
  WebPage(const PageOptions& page, BreakSource& breaks, ClockTicks& ticks);

  void set_video_mode(VideoMode mode) override;
  void load_palette(Palette pal) override;
  void wait_retrace() override;
  void copy_frame(Frame frame) override;
  int peek_key() override;
  void write_text(std::string_view text) override;
  void terminate(int code) override;

 private:
  void update_colours();
  void take_keys();
  void present();

  ClockTicks& ticks_;
};

// A break is the page asking the run to end (another variant was chosen).
class PageBreaks final : public BreakSource {
 public:
  bool requested() override;
};

// The page's clock, performance.now(), in milliseconds.
double page_now_ms();

}  // namespace velmic
