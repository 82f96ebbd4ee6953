#include "machine/window/x11_errors.h"

#if defined(__linux__) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/host/console.h"
#endif

namespace velmic {

#if defined(__linux__) && __has_include(<X11/Xlib.h>)

namespace {

std::atomic<bool> reported{false};
using GetErrorText = int (*)(Display*, int, char*, int);
GetErrorText get_error_text = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (reported.exchange(true)) return 0;
  char text[256] = "";
  if (get_error_text) get_error_text(display, error->error_code, text, sizeof text);
  const std::string message =
      "X error ignored: " + std::string(text) + " in request " + std::to_string(error->request_code);
  // After the report, on a line of its own.
  print_message(program_invocation_short_name, message, true);
  return 0;
}

}  // namespace

void keep_x_errors_from_ending_the_run() {
  // Xlib as SDL finds it: the same library, its one handler. Never unloaded.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (xlib == nullptr) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  const auto set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  get_error_text = reinterpret_cast<GetErrorText>(dlsym(xlib, "XGetErrorText"));
  if (set_error_handler) set_error_handler(on_x_error);
}

#else

void keep_x_errors_from_ending_the_run() {}

#endif

}  // namespace velmic
