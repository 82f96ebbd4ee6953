#include "machine/window/sdl_window.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "machine/common/fit.h"
#include "machine/common/machine.h"
#include "machine/host/desktop.h"
#include "machine/host/environment.h"
#include "machine/host/pictures.h"
#include "machine/window/sdl_keys.h"
#include "machine/window/x11_errors.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmic {

namespace {

// What the system's libraries (D-Bus, OpenGL drivers) allocate while SDL
// starts them up is theirs to keep: the leak checker of a sanitizer build
// leaves it out. Drivers that are unloaded again cannot even be named in its
// report.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
  SystemLibraryAllocations() { __lsan_disable(); }
  ~SystemLibraryAllocations() { __lsan_enable(); }
#endif
};

// Made one line where it is printed, by printable(), as every message is.
std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Where SDL looked for a display, for the message when it found none:
// " (SDL_VIDEODRIVER=x11, DISPLAY=:0)", "" where nothing names it.
std::string display_named() {
  const std::string driver = environment_value("SDL_VIDEODRIVER");
  std::string where = driver.empty() ? "" : "SDL_VIDEODRIVER=" + driver;
  const std::string desktop = desktop_named();
  if (!desktop.empty()) where += (where.empty() ? "" : ", ") + desktop;
  return where.empty() ? "" : " (" + where + ")";
}

bool is_software_rasteriser(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast", "gdi generic"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

// True when the renderer draws on the CPU after all: OpenGL that is a
// software rasteriser costs far more than scaling the picture ourselves.
bool renders_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name;
  if (name == "software") return true;
  if (name.rfind("opengl", 0) != 0) return false;
  // The renderer's context is current: it was made just now.
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* gl_renderer = get_string ? get_string(GL_RENDERER) : nullptr;
  return gl_renderer && is_software_rasteriser(reinterpret_cast<const char*>(gl_renderer));
}

// True on a desktop with a scale factor (high DPI: a window's pixels are
// smaller than its size says). The window surface is then only as large as
// the size, enlarged by the desktop; a renderer draws at the real pixels.
bool scaled_desktop(SDL_Window* window) {
  int width = 0, height = 0, pixel_width = 0, pixel_height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height);
  return pixel_width != width || pixel_height != height;
}

}  // namespace

// Left to itself SDL goes on to drivers that need neither, down to one that
// draws off the screen: a run that nobody sees and that never ends. (Its
// probe of a Wayland nobody named also prints a line of its own.)
std::string video_drivers() {
  const std::string driver = environment_value("SDL_VIDEODRIVER");
  return driver.empty() ? desktop_window_systems() : driver;
}

bool switches_full_screen(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  return (key.mod & KMOD_ALT) && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

CaptureKey capture_key(const SDL_Keysym& key) {
  if (key.scancode != SDL_SCANCODE_F12 || (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return CaptureKey::None;
  return (key.mod & KMOD_SHIFT) ? CaptureKey::Recording : CaptureKey::Screenshot;
}

SDL_Rect picture_rect(Scale scale, int width, int height) {
  const FitRect r = scaled_rect(scale, width, height);
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

std::unique_ptr<SdlWindow> SdlWindow::open(const Options& options, std::string& error) {
  std::unique_ptr<SdlWindow> window(new SdlWindow(options));
  if (!window->create(options, error)) return nullptr;
  return window;
}

SdlWindow::SdlWindow(const Options& options)
    : DisplayThread(options.window.display_rate),
      scale_(options.window.scale),
      left_{options.window.size, options.window.position, options.window.fullscreen},
      memory_file_(options.window.memory_file),
      program_(options.window.title),
      captures_(options.program, options.window.title, pictures_folder(), CaptureSize::at_4_3(options.capture_4_3)) {}

void SdlWindow::run(const std::function<void()>& program) {
  DisplayThread::run(program);
  remember();
}

// Best effort: a memory that cannot be written stays as it was, and the
// run's own result does not depend on it.
void SdlWindow::remember() {
  if (memory_file_.empty()) return;
  left_.fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  write_window_memory(memory_file_, program_, left_);
}

// What is recorded is written before the report.
void SdlWindow::mode_set(VideoMode mode, const Picture& cleared) {
  if (mode == VideoMode::Text) captures_.finish(machine());
  DisplayThread::mode_set(mode, cleared);
}

// The size and place out of full screen, as the user or the desktop leaves
// them; those of full screen are the desktop's.
void SdlWindow::follow_window(const SDL_WindowEvent& event) {
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return;
  if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) left_.size = {event.data1, event.data2};
  if (event.event == SDL_WINDOWEVENT_MOVED) left_.position = std::pair{event.data1, event.data2};
}

SdlWindow::~SdlWindow() {
  if (crt_texture_) SDL_DestroyTexture(crt_texture_);
  if (sharp_texture_) SDL_DestroyTexture(sharp_texture_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

bool SdlWindow::create(const Options& options, std::string& error) {
  // Break signals are the frame loop's (break_signals.h); SDL must not catch
  // them itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  keep_x_errors_from_ending_the_run();
  const std::string drivers = video_drivers();
  if (drivers.empty()) {
    error = "cannot open a window: " + why_no_desktop();
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  [[maybe_unused]] const SystemLibraryAllocations starting_up;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = sdl_error("cannot open a window") + display_named();
    return false;
  }
  video_started_ = true;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.window.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const auto [x, y] = options.window.position.value_or(std::pair{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED});
  window_ = SDL_CreateWindow(options.window.title.c_str(), x, y, options.window.size.width,
                             options.window.size.height, flags);
  if (!window_) {
    error = sdl_error("cannot open a window");
    return false;
  }
  if (!choose_drawing(error)) return false;
  // Keys are read as key presses; no text input, no input method.
  SDL_StopTextInput();
  // Full screen shows nothing but the picture; the demo has no use for the
  // mouse.
  if (options.window.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  return true;
}

// A GPU renderer when there is one; else the window surface (but not on a
// scaled desktop, where only a renderer draws at the real pixel size); else
// SDL's own software renderer (for surfaces that are not 32-bit).
// SDL_RENDER_DRIVER, when set, picks the renderer whatever it is.
bool SdlWindow::choose_drawing(std::string& error) {
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool driver_chosen = driver && *driver;
  const Uint32 gpu = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
  renderer_ = SDL_CreateRenderer(window_, -1, gpu);
  if (renderer_ && !driver_chosen && renders_in_software(renderer_) && !scaled_desktop(window_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (use_window_surface()) return true;
    // No window surface of its own (Wayland): the software OpenGL after all.
    renderer_ = SDL_CreateRenderer(window_, -1, gpu);
  }
  if (!renderer_ && !driver_chosen && use_window_surface()) return true;
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = sdl_error("cannot draw in a window");
    return false;
  }
  SDL_RendererInfo info{};
  // SDL's software renderer only imitates vsync with a sleep of its own.
  vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) && std::string(info.name) != "software";
  if (!vsync_) SDL_RenderSetVSync(renderer_, 0);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
  if (!texture_) {
    error = sdl_error("cannot draw in a window");
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

// The window system's own pixels (not a texture of a renderer), when they
// are 32-bit XRGB, the layout of the colour table.
bool SdlWindow::use_window_surface() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

void SdlWindow::set_shown(bool shown) {
  redraw_all_ = true;
  if (shown) SDL_ShowWindow(window_);
  else SDL_HideWindow(window_);
}

void SdlWindow::present(const Picture& picture) {
  expand(picture);
  if (renderer_) draw_with_renderer();
  else draw_in_surface();
  check_vsync();
}

// The picture's changed rows in 32-bit pixels, once per picture however
// often it is shown; only the pixels whose colour is new go on.
void SdlWindow::expand(const Picture& picture) {
  if (picture.version == expanded_version_) return;
  if (picture.palette != colours_palette_ || expanded_version_ == 0) {
    colours_ = make_pixel_table(picture.palette);
    colours_palette_ = picture.palette;
  }
  const ScreenRect rows = expanded_version_ == 0 ? ScreenRect::whole() : picture.changed;
  const ScreenRect box = expand_changes(picture, rows, colours_, picture_, changed_rows_);
  if (!renderer_) changed_box_ = changed_box_.united(box);  // what the surface has yet to draw
  expanded_version_ = picture.version;
  if (!texture_ || box.empty()) return;
  const SDL_Rect part{box.x0, box.y0, box.width(), box.height()};
  const uint32_t* first = picture_.data() + box.y0 * SCREEN_W + box.x0;
  SDL_UpdateTexture(texture_, &part, first, SCREEN_W * sizeof(uint32_t));
}

// The picture's texture, through one of its own where the scale needs it
// (null: that texture cannot be had, and the picture goes nearest).
void SdlWindow::draw_with_renderer() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const SDL_Rect where = picture_rect(scale_, width, height);
  SDL_Texture* shown = texture_;
  if (scale_ == Scale::Sharp) shown = sharp_texture(where);
  if (scale_ == Scale::Crt) shown = crt_texture(where);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown ? shown : texture_, nullptr, &where);
  SDL_RenderPresent(renderer_);
}

// The picture copied at whole factors (nearest) into a texture the GPU then
// scales smoothly.
SDL_Texture* SdlWindow::sharp_texture(const SDL_Rect& where) {
  const int w = SCREEN_W * sharp_factor(where.w, SCREEN_W), h = SCREEN_H * sharp_factor(where.h, SCREEN_H);
  int tw = 0, th = 0;
  if (sharp_texture_ && (SDL_QueryTexture(sharp_texture_, nullptr, nullptr, &tw, &th) != 0 || tw != w || th != h)) {
    SDL_DestroyTexture(sharp_texture_);
    sharp_texture_ = nullptr;
  }
  if (!sharp_texture_) {
    sharp_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!sharp_texture_) return nullptr;
    SDL_SetTextureScaleMode(sharp_texture_, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(renderer_, sharp_texture_) != 0) return nullptr;
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return sharp_texture_;
}

// The beams drawn by the CPU, a texture row for each output row: the GPU
// only widens it (nearest), far cheaper than blending on a GPU-less machine.
SDL_Texture* SdlWindow::crt_texture(const SDL_Rect& where) {
  int th = 0;
  if (crt_texture_ && (SDL_QueryTexture(crt_texture_, nullptr, nullptr, nullptr, &th) != 0 || th != where.h)) {
    SDL_DestroyTexture(crt_texture_);
    crt_texture_ = nullptr;
  }
  if (!crt_texture_ && where.h > 0) {
    crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SCREEN_W, where.h);
    if (crt_texture_) SDL_SetTextureScaleMode(crt_texture_, SDL_ScaleModeNearest);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (!crt_texture_ || SDL_LockTexture(crt_texture_, nullptr, &pixels, &pitch) != 0) return nullptr;
  // A locked texture's old pixels are not kept: all of it, every time.
  ChangedRows all;
  all.fill({0, SCREEN_W});
  scaler_.draw(Scale::Crt, picture_, all, ScreenRect::whole(), FitRect{0, 0, SCREEN_W, where.h},
               Target{static_cast<uint8_t*>(pixels), pitch});
  SDL_UnlockTexture(crt_texture_);
  return crt_texture_;
}

// Only what changed since the last present is drawn again: the window keeps
// its pixels (until a resize or an expose, which redraw it all).
void SdlWindow::draw_in_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
  if (!surface || surface->format->BytesPerPixel != 4) {
    redraw_all_ = true;  // what changed is not drawn anywhere
    return;
  }
  const SDL_Rect where = picture_rect(scale_, surface->w, surface->h);
  const bool whole = redraw_all_ || surface != drawn_surface_ || surface->w != drawn_size_.first ||
                     surface->h != drawn_size_.second;
  if (whole) {
    changed_rows_.fill({0, SCREEN_W});
    changed_box_ = ScreenRect::whole();
    draw_bars(surface, where);
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    redraw_all_ = true;
    return;
  }
  const FitRect drawn = scaler_.draw(scale_, picture_, changed_rows_, changed_box_,
                                     FitRect{where.x, where.y, where.w, where.h},
                                     Target{static_cast<uint8_t*>(surface->pixels), surface->pitch});
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect part{drawn.x, drawn.y, drawn.w, drawn.h};
  changed_rows_.fill({});
  changed_box_ = ScreenRect{};
  drawn_surface_ = surface;
  drawn_size_ = {surface->w, surface->h};
  redraw_all_ = false;
  if (whole) SDL_UpdateWindowSurface(window_);
  else if (part.w > 0 && part.h > 0) SDL_UpdateWindowSurfaceRects(window_, &part, 1);
}

void SdlWindow::draw_bars(SDL_Surface* surface, const SDL_Rect& where) {
  const SDL_Rect bars[] = {
      {0, 0, surface->w, where.y},                                                  // above
      {0, where.y + where.h, surface->w, surface->h - where.y - where.h},           // below
      {0, where.y, where.x, where.h},                                               // left
      {where.x + where.w, where.y, surface->w - where.x - where.w, where.h},        // right
  };
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, 0);
}

// Vsync that does not pace the presents is switched off for good: each new
// picture is then presented as it comes.
void SdlWindow::check_vsync() {
  if (!vsync_) return;
  const int64_t now = monotonic_ns();
  const int64_t cpu = process_cpu_ns();
  if (last_present_ns_ >= 0 && !vsync_check_.frame(now - last_present_ns_, cpu - last_present_cpu_ns_)) {
    SDL_RenderSetVSync(renderer_, 0);
    vsync_ = false;
  }
  last_present_ns_ = now;
  last_present_cpu_ns_ = cpu;
}

void SdlWindow::take_window_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) take_event(event);
}

void SdlWindow::take_event(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT &&
      (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
    redraw_all_ = true;
  if (event.type == SDL_WINDOWEVENT) follow_window(event.window);
  if (event.type == SDL_KEYDOWN) take_key(event.key);
  else if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
    machine().request_end();
}

// Typematic repeats are keystrokes, as on the PC. The keys that switch full
// screen are the window's alone.
void SdlWindow::take_key(const SDL_KeyboardEvent& key) {
  if (const CaptureKey capture = capture_key(key.keysym); capture != CaptureKey::None) {
    if (!key.repeat) take_capture_key(capture);
    return;
  }
  if (!switches_full_screen(key.keysym)) {
    machine().press(key_press(key.keysym.scancode, key.keysym.mod));
    return;
  }
  if (key.repeat) return;
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  redraw_all_ = true;
}

void SdlWindow::take_capture_key(CaptureKey key) {
  if (key == CaptureKey::Recording) {
    captures_.start_or_stop_recording(machine());
    return;
  }
  if (const Picture* shown = on_screen()) captures_.screenshot(*shown);
}

}  // namespace velmic
