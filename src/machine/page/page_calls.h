// Every call the page's C++ makes into the browser (web/page.js, the
// methods marked "machine"). The browser build's are in browser_calls.cpp,
// built by Emscripten alone; the native tests hand the page a stand-in that
// records what it was given, so that the page's C++ is built and run there
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/common/options.h"
#include "machine/common/picture.h"
#include "platform.h"
#include "screen_rect.h"

namespace velmic {

// A key pressed on the page, as its KeyboardEvent gave it.
struct PageKey {
  std::string code;  // KeyboardEvent.code
  bool shift = false, ctrl = false, alt = false;
};

class PageCalls {
 public:
  virtual ~PageCalls() = default;

  virtual double now_ms() = 0;  // performance.now()
  virtual void configure(const PageSettings& settings) = 0;
  virtual void set_mode(VideoMode mode) = 0;
  // Whether wait_retrace() has anything to wait for (without pacing, only
  // now and then, for the page to draw and take keys).
  virtual bool retrace_waits() = 0;
  virtual void wait_retrace() = 0;  // the browser's turn
  // Pause holds the machine (true) or no longer (false); while held, the
  // browser's turn, from which the key that ends the hold comes.
  virtual void held(bool on) = 0;
  virtual void wait_held() = 0;
  // The screen as the canvas takes it (64,000 pixels of R, G, B, A bytes),
  // of which `rows` changed since the last; `picture` is what it shows.
  virtual void present(const uint32_t* rgba, ScreenRect rows, const Picture& picture) = 0;
  // The oldest key pressed and not yet taken, if any.
  virtual std::optional<PageKey> next_key() = 0;
  virtual void typed(uint64_t frame, uint8_t scan) = 0;  // a key the key buffer took
  // The session's key file grew by `final_lines`; `held` are the lines of
  // the frame on the screen, as they stand.
  virtual void key_file_lines(const std::string& final_lines, const std::string& held) = 0;
  virtual void write_text(std::string_view text) = 0;
  virtual void ended(int exit_code) = 0;
  virtual bool break_requested() = 0;  // the page wants the run to end
  // The address cannot be run: why, and the parameters the page takes.
  virtual void refuse(const std::string& message, const std::string& parameters) = 0;
  // What is wrong with a key file read ("" when nothing).
  virtual void key_file_read(const std::string& error) = 0;
  // A recording's frame `frame` (from 0): its filtered rows, for the page
  // to compress as a zlib stream and hand back (page_captures.h).
  virtual void deflate(uint32_t frame, const uint8_t* rows, size_t size) = 0;
};

}  // namespace velmic
