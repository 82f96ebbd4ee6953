// The window backend: the screen in an SDL window, the keyboard from its key
// events.
//
// The 320 x 200 picture is shown at the 4:3 of a VGA monitor (each pixel 1.2
// times as tall as wide), scaled nearest-neighbour, centred between black
// bars when the window has another shape. The window stays hidden until the
// program sets mode 13h, and the switch back to text mode hides it. Closing it
// acts as the exit key; F11 and Alt+Enter switch full screen on and off.
//
// The frame loop runs beside the window (see display_thread.h): this thread
// handles SDL's events and presents. A GPU draws the picture and presents at
// the display's vsync. Where OpenGL is only a software rasteriser (a virtual X
// server, a machine without GPU drivers) the picture is scaled here into the
// window's own pixels, far cheaper, redrawing only what changed, and each
// frame is presented as it comes; so it is where vsync turns out not to pace
// the presents. Where the window has no pixels of its own (Wayland) or they
// would be enlarged by the desktop (a scale factor, high DPI), the software
// OpenGL draws after all, at the real pixel size.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "machine/common/options.h"
#include "machine/common/pixels.h"
#include "machine/window/display_thread.h"
#include "machine/window/hotkey_captures.h"
#include "machine/window/scalers.h"
#include "machine/window/sdl_vsync.h"
#include "machine/window/window_memory.h"

namespace velmic {

// The video drivers SDL is to try: SDL_VIDEODRIVER when it names any, else
// only the desktop's window systems (desktop.h), X11 first as SDL tries
// them; empty when there is no display.
std::string video_drivers();

// F11 and Alt+Enter (either Enter) switch full screen on and off. The
// program never receives either: the BIOS keystroke check it uses drops
// them (F11 came with the enhanced keyboard, and so did Alt+Enter's code).
bool switches_full_screen(const SDL_Keysym& key);

// F12 takes a screenshot, Shift+F12 starts and stops a recording
// (hotkey_captures.h); with Ctrl or Alt it is no capture key. The program
// never receives F12 in any form.
enum class CaptureKey { None, Screenshot, Recording };
CaptureKey capture_key(const SDL_Keysym& key);

// Where the picture goes in an output of `width` x `height` pixels, scaled
// as `scale` says (fit.h), centred.
SDL_Rect picture_rect(Scale scale, int width, int height);

class SdlWindow final : public DisplayThread {
 public:
  // Null, with `error` set to one line, when no window can be opened.
  static std::unique_ptr<SdlWindow> open(const Options& options, std::string& error);
  ~SdlWindow() override;

  // Runs the program beside the window; then, where it is to, the window
  // remembers how it was left.
  void run(const std::function<void()>& program) override;

 private:
  explicit SdlWindow(const Options& options);
  bool create(const Options& options, std::string& error);
  bool choose_drawing(std::string& error);
  bool use_window_surface();

  void mode_set(VideoMode mode, const Picture& cleared) override;
  void set_shown(bool shown) override;
  void present(const Picture& picture) override;
  bool vsync_paces() override { return vsync_; }
  void take_window_events() override;

  void expand(const Picture& picture);
  void draw_with_renderer();
  SDL_Texture* sharp_texture(const SDL_Rect& where);
  SDL_Texture* crt_texture(const SDL_Rect& where);
  void draw_in_surface();
  void draw_bars(SDL_Surface* surface, const SDL_Rect& where);
  void check_vsync();
  void take_event(const SDL_Event& event);
  void take_key(const SDL_KeyboardEvent& key);
  void follow_window(const SDL_WindowEvent& event);
  void remember();
  void take_capture_key(CaptureKey key);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;       // null when drawing in the window surface
  SDL_Texture* texture_ = nullptr;         // the picture, for the renderer
  SDL_Texture* sharp_texture_ = nullptr;   // the picture at whole factors, scaled smoothly from there
  SDL_Texture* crt_texture_ = nullptr;     // 320 columns by the output's rows, at the beams' brightness
  Scale scale_ = Scale::Sharp;
  SoftScaler scaler_;
  bool video_started_ = false;
  uint64_t expanded_version_ = 0;          // the picture now in picture_ (and the texture)
  PixelTable colours_{};                   // the picture's palette as 0xFFRRGGBB pixels
  std::array<uint8_t, PALETTE_BYTES> colours_palette_{};  // the palette colours_ was made of
  std::array<uint32_t, SCREEN_BYTES> picture_{};  // the picture in those pixels
  ChangedRows changed_rows_{};             // what the last expand changed
  ScreenRect changed_box_;                 // and their box; not yet drawn in the surface
  const SDL_Surface* drawn_surface_ = nullptr;  // the surface drawn in
  std::pair<int, int> drawn_size_{};        // and its size
  bool redraw_all_ = true;                  // the window's pixels were lost (or never drawn)
  bool vsync_ = false;                     // presents wait for the display's vsync
  VsyncCheck vsync_check_;
  int64_t last_present_ns_ = -1;           // monotonic time of the previous present
  int64_t last_present_cpu_ns_ = 0;        // process CPU time then
  WindowLeft left_;                        // how the window is now, its size and place out of full screen
  std::string memory_file_;                // where that is remembered at the end, "" for nowhere
  std::string program_;                    // whose window it is, for the memory's first line
  HotkeyCaptures captures_;                // last: its thread ends first
};

}  // namespace velmic
