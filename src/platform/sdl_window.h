// The window backend: the screen in an SDL window, the keyboard from its key
// events.
//
// The 320 x 200 picture is shown at the 4:3 of a VGA monitor (each pixel 1.2
// times as tall as wide), scaled nearest-neighbour, centred between black
// bars when the window has another shape. The window stays hidden until the
// program sets mode 13h, and the switch back to text mode hides it. Closing it
// acts as the exit key.
//
// A GPU draws the picture with the display's vsync as the retrace wait. Where
// OpenGL is only a software rasteriser (a virtual X server, a machine without
// GPU drivers) the picture is scaled here into the window's own pixels, far
// cheaper, and a 70 Hz timer is the retrace; so it is where vsync turns out
// not to pace the frames, and with --vga-timing.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/palette_expand.h"
#include "platform/sdl_vsync.h"

namespace velmic {

// Where the picture goes in an output of `width` x `height` pixels: the
// largest 4:3 rectangle that fits, centred.
SDL_Rect picture_rect(int width, int height);

class SdlWindow final : public Machine {
 public:
  // Null, with `error` set to one line, when no window can be opened.
  static std::unique_ptr<SdlWindow> open(const Options& options, BreakSource& breaks, TickSource& ticks,
                                         std::string& error);
  ~SdlWindow() override;

  void set_video_mode(VideoMode mode) override;
  void load_palette(Palette pal) override;
  void wait_retrace() override;
  void copy_frame(Frame frame) override;
  int peek_key() override;

 private:
  SdlWindow(const Options& options, BreakSource& breaks, TickSource& ticks);
  bool create(const Options& options, std::string& error);
  bool choose_drawing(bool want_vsync, std::string& error);
  bool use_window_surface();
  void present();
  void draw_with_renderer();
  void draw_in_surface();
  void check_vsync();
  void take_events();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;       // null when drawing in the window surface
  SDL_Texture* texture_ = nullptr;         // the picture, for the renderer
  bool video_started_ = false;
  bool shown_ = false;
  PixelTable colours_{};                   // the DAC as 0xFFRRGGBB pixels
  std::array<uint32_t, SCREEN_BYTES> picture_{};  // the screen in those pixels
  std::vector<int> source_column_;         // per column of the scaled picture, its screen column
  bool vsync_ = false;                     // presents wait for the display's vsync
  VsyncCheck vsync_check_;
  RetraceTimer timer_;
  int64_t last_present_ns_ = -1;           // monotonic time of the previous present
  int64_t last_present_cpu_ns_ = 0;        // process CPU time then
};

}  // namespace velmic
