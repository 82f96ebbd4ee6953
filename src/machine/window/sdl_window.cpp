#include "machine/window/sdl_window.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "machine/common/fit.h"
#include "machine/host/desktop.h"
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

std::string sdl_error(const char* what) {
  std::string message = std::string(what) + ": " + SDL_GetError();
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Where SDL looked for a display, for the message when it found none:
// " (SDL_VIDEODRIVER=x11, DISPLAY=:0)", "" where nothing names it.
std::string display_named() {
  std::string where = set("SDL_VIDEODRIVER") ? std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") : "";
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

// Nearest-neighbour: each pixel of `where` in `pixels` that shows a screen
// pixel of `rows` shows the screen pixel under its centre. Screen column c
// fills the scaled columns first_column[c] up to first_column[c + 1]; rows
// that show the same screen row are copies.
void scale_picture(const std::array<uint32_t, SCREEN_BYTES>& picture, uint8_t* pixels, int pitch,
                   const SDL_Rect& where, const ChangedRows& rows, std::vector<int>& first_column) {
  first_column.resize(SCREEN_W + 1);
  for (int c = 0; c <= SCREEN_W; ++c) first_column[static_cast<size_t>(c)] = first_showing(c, where.w, SCREEN_W);
  int last_row = -1;                   // screen row shown by the previous output row
  const uint32_t* previous = nullptr;  // that output row
  for (int y = 0; y < where.h; ++y) {
    const int row = source_of(y, where.h, SCREEN_H);
    const ScreenSpan span = rows[static_cast<size_t>(row)];
    if (span.x0 >= span.x1) continue;
    const int x0 = first_column[static_cast<size_t>(span.x0)], x1 = first_column[static_cast<size_t>(span.x1)];
    auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(where.y + y) * pitch) + where.x;
    if (row == last_row) {
      std::memcpy(out + x0, previous + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    } else {
      const uint32_t* in = picture.data() + row * SCREEN_W;  // the screen row
      int x = x0;
      for (int c = span.x0; c < span.x1; ++c) {
        const uint32_t colour = in[c];
        for (const int end = first_column[static_cast<size_t>(c) + 1]; x < end; ++x) out[x] = colour;
      }
      last_row = row;
    }
    previous = out;
  }
}

}  // namespace

// Left to itself SDL goes on to drivers that need neither, down to one that
// draws off the screen: a run that nobody sees and that never ends. (Its
// probe of a Wayland nobody named also prints a line of its own.)
std::string video_drivers() {
  if (set("SDL_VIDEODRIVER")) return std::getenv("SDL_VIDEODRIVER");
  return desktop_window_systems();
}

bool switches_full_screen(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  return (key.mod & KMOD_ALT) && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
}

SDL_Rect picture_rect(int width, int height) {
  const FitRect r = fit_4_3(width, height);
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

ScreenBox changed_box(Frame before, Frame after, ChangedRows& rows) {
  ScreenBox box{SCREEN_W, SCREEN_H, 0, 0};
  for (int y = 0; y < SCREEN_H; ++y) {
    const uint8_t* a = before.data() + y * SCREEN_W;
    const uint8_t* b = after.data() + y * SCREEN_W;
    rows[static_cast<size_t>(y)] = {};
    if (std::memcmp(a, b, SCREEN_W) == 0) continue;
    int first = 0, last = SCREEN_W;
    while (a[first] == b[first]) ++first;
    while (a[last - 1] == b[last - 1]) --last;
    rows[static_cast<size_t>(y)] = {first, last};
    box = {std::min(box.x0, first), std::min(box.y0, y), std::max(box.x1, last), y + 1};
  }
  return box.y1 == 0 ? ScreenBox{} : box;
}

SDL_Rect scaled_part(const SDL_Rect& where, const ScreenBox& box) {
  if (box.empty()) return SDL_Rect{where.x, where.y, 0, 0};
  const int x0 = first_showing(box.x0, where.w, SCREEN_W), x1 = first_showing(box.x1, where.w, SCREEN_W);
  const int y0 = first_showing(box.y0, where.h, SCREEN_H), y1 = first_showing(box.y1, where.h, SCREEN_H);
  return SDL_Rect{where.x + x0, where.y + y0, x1 - x0, y1 - y0};
}

std::unique_ptr<SdlWindow> SdlWindow::open(const Options& options, BreakSource& breaks, TickSource& ticks,
                                           std::string& error) {
  std::unique_ptr<SdlWindow> window(new SdlWindow(options, breaks, ticks));
  if (!window->create(options, error)) return nullptr;
  return window;
}

SdlWindow::SdlWindow(const Options& options, BreakSource& breaks, TickSource& ticks)
    : DisplayMachine(options, breaks, ticks) {}

SdlWindow::~SdlWindow() {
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
  window_ = SDL_CreateWindow("velmic", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.window.size.width,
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

void SdlWindow::show(bool shown) {
  redraw_all_ = true;
  if (shown) SDL_ShowWindow(window_);
  else SDL_HideWindow(window_);
}

void SdlWindow::present(const Picture& picture) {
  expand(picture);
  if (renderer_) draw_with_renderer();
  else draw_in_surface(picture);
  check_vsync();
}

// The picture in 32-bit pixels, once per picture however often it is shown.
void SdlWindow::expand(const Picture& picture) {
  if (picture.version == expanded_version_) return;
  colours_ = make_pixel_table(picture.palette);
  expand_frame(picture.pixels, colours_, picture_);
  if (texture_) SDL_UpdateTexture(texture_, nullptr, picture_.data(), SCREEN_W * sizeof(uint32_t));
  expanded_version_ = picture.version;
}

void SdlWindow::draw_with_renderer() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const SDL_Rect where = picture_rect(width, height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &where);
  SDL_RenderPresent(renderer_);
}

// Only what changed since the last present is drawn again: the window keeps
// its pixels (until a resize or an expose, which redraw it all).
void SdlWindow::draw_in_surface(const Picture& picture) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_Rect where = picture_rect(surface->w, surface->h);
  const bool whole = redraw_all_ || surface != drawn_surface_ || surface->w != drawn_size_.first ||
                     surface->h != drawn_size_.second || picture.palette != drawn_palette_;
  SDL_Rect part = where;
  if (whole) changed_rows_.fill({0, SCREEN_W});
  else part = scaled_part(where, changed_box(drawn_pixels_, picture.pixels, changed_rows_));
  if (whole) draw_bars(surface, where);
  if (part.w > 0 && part.h > 0) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    scale_picture(picture_, static_cast<uint8_t*>(surface->pixels), surface->pitch, where, changed_rows_,
                  first_column_);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  drawn_pixels_ = picture.pixels;
  drawn_palette_ = picture.palette;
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

void SdlWindow::take_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) take_event(event);
}

void SdlWindow::take_event(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT &&
      (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
    redraw_all_ = true;
  if (event.type == SDL_KEYDOWN) take_key(event.key);
  else if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
    request_end();
}

// Typematic repeats are keystrokes, as on the PC. The keys that switch full
// screen are the window's alone.
void SdlWindow::take_key(const SDL_KeyboardEvent& key) {
  if (!switches_full_screen(key.keysym)) {
    press(key_press(key.keysym.scancode, key.keysym.mod));
    return;
  }
  if (key.repeat) return;
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  redraw_all_ = true;
}

}  // namespace velmic
