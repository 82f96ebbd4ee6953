// Every call the page's C++ makes into the browser (web/page.js, the
// methods marked "machine"). They are chosen when linking, not through a
// virtual table: the module's are in browser_calls.cpp, built by Emscripten
// alone, and the native tests define a stand-in that records what it was
// given, so that the page's C++ is built and run there too. (Asyncify must
// take an indirect call for one that may wait, so a virtual seam made it
// instrument every caller of every call.)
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

// What each side keeps behind the calls: the browser nothing, the tests'
// stand-in its record. Each defines it.
struct PageState;

class PageCalls {
 public:
  explicit PageCalls(PageState& state) : state_(state) {}

  double now_ms();  // performance.now()
  void configure(const PageSettings& settings);
  void set_mode(VideoMode mode);
  // Whether wait_retrace() has anything to wait for (without pacing, only
  // now and then, for the page to draw and take keys).
  bool retrace_waits();
  void wait_retrace();  // the browser's turn
  // Pause holds the machine (true) or no longer (false); while held, the
  // browser's turn, from which the key that ends the hold comes.
  void held(bool on);
  void wait_held();
  // A frame shown: `picture`, of which `rows` changed since the frame
  // before.
  void present(const uint32_t* rgba, ScreenRect rows, const Picture& picture);
  // The screen as the canvas takes it (64,000 pixels of R, G, B, A bytes)
  // is new in `rows` since the canvas last took it.
  void canvas_rows(const uint32_t* rgba, ScreenRect rows);
  // The oldest key pressed and not yet taken, if any.
  std::optional<PageKey> next_key();
  void typed(uint64_t frame, uint8_t scan);  // a key the key buffer took
  // The session's key file grew by `final_lines`; `held` are the lines of
  // the frame on the screen, as they stand.
  void key_file_lines(const std::string& final_lines, const std::string& held);
  void write_text(std::string_view text);
  void ended(int exit_code);
  bool break_requested();  // the page wants the run to end
  // The address cannot be run: why, and the parameters the page takes.
  void refuse(const std::string& message, const std::string& parameters);
  // What is wrong with a key file read ("" when nothing).
  void key_file_read(const std::string& error);
  // A recording's frame `frame` (from 0): its filtered rows, for the page
  // to compress as a zlib stream and hand back (page_captures.h).
  void deflate(uint32_t frame, const uint8_t* rows, size_t size);

 private:
  [[maybe_unused]] PageState& state_;  // the browser's calls need none
};

}  // namespace velmic
