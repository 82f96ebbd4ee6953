// The machine, as the renderer sees it.
//
// These are the only services the renderer uses: the DOS, BIOS and VGA calls
// of the original, each reduced to its effect. A backend (headless, window,
// anything else) implements all of them; the renderer core knows nothing else
// of the machine. Nothing here may block except wait_retrace().
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen_rect.h"
#include "types.h"

namespace velmic {

enum class VideoMode : uint8_t {
  Graphics = 0x13,  // 320 x 200, 256 colours, screen cleared
  Text = 0x03,      // 80 x 25 text, screen cleared
};

// An interrupt-vector entry: what runs on every timer tick.
struct TickVector {
  void (*handler)(void* context) = nullptr;
  void* context = nullptr;
};

using Frame = std::span<const uint8_t, SCREEN_BYTES>;
using Palette = std::span<const uint8_t, PALETTE_BYTES>;

class Platform {
 public:
  virtual ~Platform() = default;

  // INT 10h function 00h. Each mode set loads that mode's default palette.
  virtual void set_video_mode(VideoMode mode) = 0;
  // Ports 3C8h/3C9h: entries 0..255 as red, green, blue of 6 bits each.
  virtual void load_palette(Palette pal) = 0;
  // Port 3DAh bit 3: returns once a vertical retrace is in progress.
  virtual void wait_retrace() = 0;
  // Segment A000h: the 64,000 palette indices of the screen.
  virtual void copy_frame(Frame frame) = 0;
  // Said just before a copy_frame: only these rows of it may differ from the
  // frame copied before (none when empty). A machine whose screen still
  // holds that frame may copy only these; the hint is for the next copy alone.
  virtual void next_frame_changes(ScreenRect /*rows*/) {}
  // INT 16h function 01h: the BIOS scan code of the oldest pending key, or
  // -1 when none waits. The key stays pending.
  virtual int peek_key() = 0;
  // INT 21h function 0Ch: discard every pending key.
  virtual void flush_keys() = 0;
  // INT 21h functions 35h/25h on vector 1Ch. The installed handler runs
  // about 18.2 times a second until another vector replaces it; setting an
  // empty vector stops the ticks altogether.
  virtual TickVector get_tick_vector() = 0;
  virtual void set_tick_vector(TickVector vector) = 0;
  // INT 21h function 09h: text to standard output.
  virtual void write_text(std::string_view text) = 0;
  // INT 21h function 4Ch: the program is done; the backend releases the
  // machine. The process exit code is the backend's exit_code() afterwards.
  virtual void terminate(int code) = 0;
};

}  // namespace velmic
