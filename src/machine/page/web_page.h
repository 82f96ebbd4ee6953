// The browser backend: the screen in a canvas of the page, the keys from its
// key events, the retrace wait the browser's next animation frame.
//
// The program's frame loop runs as it is; the build lets it stop in
// wait_retrace() and hand the browser its turn (Asyncify), so the page draws,
// takes keys and runs its timers there. Everything the page does is in
// web/page.js, reached through PageCalls; this file is only the machine's
// side of it.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "machine/common/display.h"
#include "machine/common/pixels.h"
#include "machine/common/sink.h"
#include "machine/common/interrupt_sources.h"
#include "machine/page/clock_ticks.h"
#include "machine/page/page_calls.h"

namespace velmic {

class WebPage final : public Display {
 public:
  WebPage(PageCalls& calls, const PageSettings& settings, ClockTicks& ticks);

  void mode_set(VideoMode mode, const Picture& cleared) override;
  void show(const Picture& picture) override;
  void wait_retrace() override;
  void take_events() override;
  void write_text(std::string_view text) override;
  void ended(int exit_code) override;
  void held(bool on) override;
  bool wait_held() override;

 private:
  void present(const Picture& picture, ScreenRect rows);

  PageCalls& calls_;
  ClockTicks& ticks_;
  // The palette's colours in the canvas's order, and the palette they are of.
  PixelTable rgba_of_{};
  std::array<uint8_t, PALETTE_BYTES> table_palette_{};
  bool table_made_ = false;
  // The screen as the canvas takes it; the page reads it in place.
  std::unique_ptr<std::array<uint32_t, SCREEN_BYTES>> canvas_ = std::make_unique<std::array<uint32_t, SCREEN_BYTES>>();
};

// The session's keys for the page, as --save-keys would write them, line by
// line as the run goes.
std::unique_ptr<FrameSink> page_session(PageCalls& calls, std::string_view program);

// A break is the page asking the run to end (another variant was chosen).
class PageBreaks final : public BreakSource {
 public:
  explicit PageBreaks(PageCalls& calls) : calls_(calls) {}
  bool requested() override { return calls_.break_requested(); }

 private:
  PageCalls& calls_;
};

}  // namespace velmic
